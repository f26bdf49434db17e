rem Lettura di quattro sensori su porte consecutive (16-19) con un blocco asm.
rem Le istruzioni input # vogliono un numero di porta fisso: con "in a,(c)"
rem il numero di porta viene da una variabile.
rem Porta 1 (uscita): la spia della porta letta, un bit che scorre.
rem Porta 2 (uscita): il controllo xor delle quattro letture.
rem Porta 3 (uscita): quanti sensori hanno risposto 0 (allarme).
rambottom 32768
ramtop 65535
static spie=1
static controllo=2
static allarmi=3
' nel blocco asm i nomi non diventano indirizzi: gli indirizzi delle
' variabili (rambottom + ordine di dichiarazione) sono costanti
static indporta=32768
static indletto=32769
declare porta
declare letto
declare somma
declare spia
declare guasti
start
somma = 0
guasti = 0
spia = 1
for porta = 16 to 19
output #spie, spia
asm
        ld a,(indporta)
        ld c,a
        ld b,0
        in a,(c)
        ld (indletto),a
endasm
somma = somma xor letto
if letto = 0
guasti = guasti + 1
endif
' la spia passa al bit successivo
rotate spia,l
next
output #controllo, somma
output #allarmi, guasti
end
