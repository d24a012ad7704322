os.setlocale("ru_RU.UTF-8")
local p = ("-"):rep(160000)
local q = ("\233 "):rep(80000)
local less = p < q
local t = {p .. "a", q .. "\255j", p .. "A"}
table.sort(t)
return #t == 3
