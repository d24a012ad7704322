local ok, e = pcall(error, setmetatable({}, {__tostring = function() return 'x' end}))
error('bad value]:12:', 0)