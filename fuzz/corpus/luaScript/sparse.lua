local f = io.open("kvSparse", "w")
f:write("--[==[")
f:seek("set", 1 << 33)
f:write("]==]")
f:close()
local chunk = loadfile("kvSparse")
return pcall(dofile, "kvSparse") and chunk ~= nil
