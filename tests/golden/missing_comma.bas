rambottom 200
declare x
sub beep
  output #1, 1
endsub
if x = 1
  output #2 x
endif
