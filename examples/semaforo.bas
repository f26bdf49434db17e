rem Semaforo a tre luci con lampeggio notturno del giallo.
rem Porta 1 (uscita): bit 0 rosso, bit 1 giallo, bit 2 verde.
rem Ogni fase è una sub: accende la sua luce e attende la sua durata.
rambottom 32768
ramtop 65535
static lampade=1
static rosso=1
static giallo=2
static verde=4
static spento=0
declare luce
declare durata
declare ciclo
declare lampo
start
' due cicli completi verde, giallo, rosso
for ciclo = 1 to 2
gosub faseverde
gosub fasegiallo
gosub faserosso
next
' servizio notturno: tre lampeggi del giallo
for lampo = 1 to 3
luce = giallo
durata = 30
gosub fase
luce = spento
gosub fase
next
end
sub faseverde
' le subroutine stanno dopo il programma principale: il loro codice
' (commenti compresi) va in fondo al listato, dopo HALT
luce = verde
durata = 200
gosub fase
endsub
sub fasegiallo
luce = giallo
durata = 60
gosub fase
endsub
sub faserosso
luce = rosso
durata = 200
gosub fase
endsub
sub fase
' accende le luci indicate da luce e attende durata unità di wait
output #lampade, luce
wait durata
endsub
