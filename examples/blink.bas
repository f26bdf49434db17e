rem Lampeggio di un LED collegato al bit 0 della porta 1.
rem Va su una scheda con la ROM da 0000h (il codice) e la RAM da 8000h a FFFFh, e
rem anche caricato a 8000h da un monitor (basz80 --hex --org 0x8000 blink):
rem le variabili partono da rambottom (C000h), lo stack da ramtop in giù.
rambottom 49152
ramtop 65535
' la porta del LED è una costante: va definita prima di start
static led=1
declare stato
start
stato = 0
ciclo:
' inverte il bit 0: 0 -> 1 -> 0 ...
stato = stato xor 1
output #led, stato
' circa un secondo a 4 MHz: wait n attende n-1 unità da 4,2 ms circa
wait 250
' ciclo senza fine: il programma non arriva mai a HALT
goto ciclo
