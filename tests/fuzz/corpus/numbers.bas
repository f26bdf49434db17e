ramtop &hffff
rambottom 1.5e3
x=-5
if a<>b
endif
rem Ã€ €
