local ok = pcall(string.rep, "x", 1 << 40)
local t = table.move({1, 2, 3}, 1, 3, 2)
table.insert(t, 1, 0)
table.remove(t, 2)
local s = table.concat(t, ",")
print(pcall(function() getmetatable(io.stdout).__gc = print end))
print(pcall(error, setmetatable({}, {__tostring = function() return "x" end})))
return ok == false and s ~= ""
