rambottom 100
declare a0
declare a1
declare a2
declare a3
declare a4
declare a5
declare a6
declare a7
declare a8
declare a9
declare a10
a10 = a9 + a0
for i = 1 to 2
  for j = 1 to 2
    for k = 1 to 2
      if i = j
        if j = k
          if k # 1
            output #1, a10
          endif
        endif
      else
        output #2, i
      endif
    next
  next j
next i
if a0 = 1
  a1 = 1
endif
if a0 = 2
  a1 = 2
endif
if a0 = 3
  a1 = 3
endif
if a0 = 4
  a1 = 4
else
  a1 = 0
endif
end
