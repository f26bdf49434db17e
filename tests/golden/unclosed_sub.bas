rambottom 200
declare x
start
x = 1
gosub lampeggia
goto fine
fine:
end
sub lampeggia
  output #1, x
  wait 5
