rem Contapezzi con display a due cifre BCD.
rem Ogni scatola contiene 12 pezzi; dopo ogni scatola il display mostra
rem il totale dei pezzi: decine nei bit 7-4, unità nei bit 3-0.
rem Porta 2 (uscita): il display, tramite due decodificatori BCD.
rem Tutti i valori sono byte: i conti vanno a capo oltre 255.
rambottom 32768
ramtop 65535
static display=2
static pezziscatola=12
declare scatole
declare pezzi
declare decine
declare unita
declare prodotto
declare bcd
start
output #display, 0
' otto scatole: 12, 24, ... 96 pezzi
for scatole = 1 to 8
' un solo operatore per assegnazione: i conti vanno fatti un passo per riga
pezzi = scatole * pezziscatola
decine = pezzi / 10
prodotto = decine * 10
unita = pezzi - prodotto
bcd = decine * 16
bcd = bcd or unita
output #display, bcd
' pausa fra una scatola e l'altra, circa 0,2 secondi
wait 50
next
end
