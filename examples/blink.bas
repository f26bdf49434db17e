rem Lampeggio di un LED sul bit 0 della porta 1
rem ROM a 0, RAM da 8000h
rambottom 32768
ramtop 65535
static led=1
declare stato
start
stato = 0
ciclo:
stato = stato xor 1
output #led, stato
wait 250
goto ciclo
