local f = load('return 1 + 1')
local ok = pcall(load, string.dump(function() end), nil, 'b')
return f() == 2 and not ok