2#TAE text import example 1
-- Reads a text table as the export example writes it: header lines up to
-- an empty line, the column header, then one level per line. The values
-- stand in fixed columns, so a missing (blank) value leaves its field unset.

-- Without its leading and trailing blanks. Each search passes the text once:
-- a pattern ending in "%s+$" tries every blank again from each blank of a
-- long run inside the line.
local function trim(s)
    local from = s:find("%S")
    if not from then
        return ""
    end
    return s:sub(from, #s:match("^.*%S"))
end

local is = source.stream
is:configureFormat(iostream.numFmtLittleEndian, iostream.strFmtZeroLen)

-- The next line without its line end; nil at the end of the stream.
local buffer, pos = "", 1
local function readLine()
    while true do
        local lf = buffer:find("\n", pos, true)
        if lf then
            local line = buffer:sub(pos, lf - 1)
            pos = lf + 1
            return (line:gsub("\r$", ""))
        end
        if is:eof() then
            if pos > #buffer then
                return nil
            end
            local line = buffer:sub(pos)
            pos = #buffer + 1
            return (line:gsub("\r$", ""))
        end
        buffer = buffer:sub(pos) .. is:readStr()
        pos = 1
    end
end

while true do
    local line = readLine()
    if line == nil then
        return "Unexpected end of file"
    end
    line = trim(line)
    if line == "" then
        break
    end
    print("Header line: " .. line .. " (" .. #line .. ")")
end

-- The column header.
if readLine() == nil then
    return "Unexpected end of file"
end

-- Each column's last character: the flags, a blank, then P, H, T, U, S, D,
-- lat and lon.
local columnEnds = { 5, 12, 19, 26, 31, 37, 42, 53, 64 }

local function columns(line)
    local values, from = {}, 1
    for i, last in ipairs(columnEnds) do
        values[i] = trim(line:sub(from, last))
        from = last + 1
    end
    return values
end

local d = telemetry.data
while true do
    local line = readLine()
    if line == nil then
        break
    end
    if trim(line) ~= "" then
        local v = columns(line)
        local flags = tonumber(v[1], 16) or 0
        local lat, lon = tonumber(v[8]), tonumber(v[9])
        if flags & telemetry.taeTable.flagOnly1000hpa == 0 and lat and lon then
            local r = d:add()
            local height = tonumber(v[3])
            if height then
                r.coords.gpHeight = height
            end
            r.coords.wgs84.lat = lat
            r.coords.wgs84.lon = lon
            if height then
                r.coords.wgs84.alt = height
            end
            local pressure = tonumber(v[2])
            if pressure then
                r.pressure = pressure
            end
            local temp, humi = tonumber(v[4]), tonumber(v[5])
            if temp then
                r.tudp.temp = temp
            end
            if humi then
                r.tudp.humi = humi
            end
            local speed, dir = tonumber(v[6]), tonumber(v[7])
            if speed then
                r.wind.speed = speed
            end
            if dir then
                r.wind.dirGrad = dir
                r.wind.dirGradPlain = dir
            end
        end
    end
end

return true
