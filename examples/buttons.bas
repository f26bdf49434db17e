rem Comando marcia/arresto di un motore con due pulsanti.
rem Porta 0 (ingresso): bit 0 pulsante MARCIA, bit 1 pulsante ARRESTO.
rem I pulsanti chiudono a massa: premuto = bit a 0, rilasciato = bit a 1.
rem Porta 1 (uscita): bit 0 relè del motore.
rem Porta 2 (uscita): una spia per ogni pulsante premuto.
rambottom 32768
ramtop 65535
static pulsanti=0
static motore=1
static spie=2
declare tasti
declare marcia
declare arresto
declare stato
declare spia
declare giro
start
' motore fermo all'accensione
stato = 0
output #motore, stato
' dimostrazione: otto letture dei pulsanti, poi arresto
for giro = 1 to 8
input #pulsanti, tasti
' isola i due bit: gli operatori a parola vogliono uno spazio per lato
marcia = tasti and 1
arresto = tasti and 2
' l'arresto ha la precedenza sulla marcia
if arresto = 0
stato = 0
else
if marcia = 0
stato = 1
endif
endif
output #motore, stato
' spie accese per i pulsanti premuti: bit invertiti
spia = tasti xor 255
output #spie, spia
' antirimbalzo, circa 40 ms
wait 10
next
' fine della dimostrazione: motore fermo e spie spente
output #motore, 0
output #spie, 0
end
