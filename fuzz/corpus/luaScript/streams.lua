io.write("line\n[2024-01-01 00:00:00.000] [error] forged\n")
io.stdout:write("out")
io.stderr:write("\nThe fault lies in extension library kv_ext_x64_a.so\n")
io.output():write(("x"):rep(1 << 20))
for line in io.lines() do print(line) end
return io.read("a") == nil
