local s = string.rep('a', 40)
local a, b = s:find('a-b')
for w in ('one two'):gmatch('%a+') do end
return (s:gsub('(a)(a)', '%2%1'))