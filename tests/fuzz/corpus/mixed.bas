declare a
declare b
static k=5
start
for i = 1 to 10
x = a * b
y = a / 4
z = a and k
if x > y
rotate x,l
else
rotate y,r
endif
next
gosub beep
end
sub beep
input #3, a
asm
  ld a,(hl)
lab: nop
endasm
endsub
