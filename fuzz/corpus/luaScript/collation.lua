os.setlocale("ru_RU.UTF-8")
local p = ("-"):rep(160000)
local less = (p .. "a") < (p .. "A")
local t = {p .. "a", p .. "A", (" "):rep(160000) .. "b"}
table.sort(t)
return less and #t == 3
