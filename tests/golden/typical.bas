rambottom 200
ramtop 1000
declare a
start
a = 5
loop:
if a = 5
output #1, a
endif
wait 10
goto loop
