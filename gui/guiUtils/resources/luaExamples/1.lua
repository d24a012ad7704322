1#TAE text export example 1
-- Writes the sounding as a text table: a header with the station and flight
-- values, an empty line, the column header and one line per level of the
-- BUFR table, the missing values left blank.

local os = result.stream
local t = telemetry.data:makeTaeTable(telemetry.tableBufr, 1, 0)
if t.size == 0 then
    return "No data!"
end

-- The value right-aligned in width characters with the given decimals;
-- a missing value (NaN) gives as many blanks.
local function field(value, width, decimals)
    if value ~= value then
        return string.rep(" ", width)
    end
    return string.format("%" .. width .. "." .. decimals .. "f", value)
end

local function header(label, value)
    os:writeStr(string.rep(" ", 13) .. string.format("%-21s", label) .. value .. "\r\n")
end

local timeFormat = "%d.%m.%Y %H-%M-%S UTC"
local duration = t.timeEndUTC - t.timeBeginUTC

header("Synoptic index:", t.synIndex)
header("Station description: ", t.description)
header("View point:", t.viewPoint)
header("Time code (syn):", t.synTimeCode)
header("Clouds code:", t.clouds)
header("Begin time:", formatTime(timeFormat, t.timeBeginUTC))
header("End time:", formatTime(timeFormat, t.timeBeginUTC + duration))
header("Sun angle, deg:", string.format("%.1f", t.sunAngle))
header("Lift speed, m/min:", string.format("%.1f", t.liftSpeed))

os:writeStr("\r\n")
os:writeStr(" flags    P      H      T     U    S    D       lat       lon")

for i = 0, t.size - 1 do
    local p = t[i]
    os:writeStr("\r\n" .. string.format("%5x", p.flags) .. " " ..
        field(p.pressure, 6, 1) ..
        field(p.height, 7, 0) ..
        field(p.temp, 7, 1) ..
        field(p.humi, 5, 0) ..
        field(p.windSpeed, 6, 1) ..
        field(p.windDir, 5, 0) ..
        field(p.lat, 11, 5) ..
        field(p.lon, 11, 5))
end

return true
