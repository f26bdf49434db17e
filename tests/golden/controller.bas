REM Controllo di un nastro trasportatore
static PORTA=16
static soglia = 100
rambottom 8000
ramtop 9000
declare conta
declare stato
start
conta = 0
ciclo:
    input #porta, stato
    IF stato > soglia
        output #porta, 1
        gosub allarme
    else
        output #porta, 0
    endif
    conta = conta + 1
    rotate stato,l
    let media = conta / 2
    doppio = conta * 2
    maschera = stato AND 15
    maschera = maschera or 128
    maschera = maschera xor stato
    resto = 10 - conta
    if conta = 200
        goto fine
    endif
    asm
        di
        LD A,(IX+0)
    endasm
    wait 20
    goto Ciclo
fine:
    end
sub allarme
    ' suona tre volte
    for i = 1 to 3
        output #porta, 255
        wait stato
    next
endsub
