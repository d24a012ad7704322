#pragma once
// The flag words of the prepared sounding table: which table a writer asks
// for, the request bits scripts pass in one number, and the flags of a level.
#include <cstdint>

namespace formats {

// Request kinds: the level families and extras each writer's table gets.
enum preparedTableType : uint32_t {
    tableT3 = 1,     // TAE-03 table
    tableFM35 = 2,   // FM 35 TEMP: merged by coded pressure, maximum winds by speed
    tableLayer = 3,  // storm and layer telegrams: no levels
    tableGLayer = 4, // ground-layer telegram: heights above ground only
    tableT16 = 5,    // TAE-16 table
    tableBufr = 6,   // BUFR: maximum winds by height
    tableMeteo = 7,  // meteo messages: no levels
    tableClimat = 8, // CLIMAT TEMP: standard surfaces only
    tableEol = 9,    // EOL files: surface and top only
};

// The request's three switches as scripts give them, in one number.
enum preparedRequestFlags : uint32_t {
    flagExcludeStartPoint = 1,
    flagAdditional100HPALine = 2,
    flagPartialMode = 4,
};

// What a level is; a level merged from several sources carries all of theirs.
enum preparedLevelFlags : uint32_t {
    flagOnly1000hpa = 0x1,         // the 1000 hPa surface below the station, computed
    flagGround = 0x2,              // the station (surface) level
    flagEndFly = 0x4,              // the final record of the sounding
    flagHumi = 0x8,                // humidity special point
    flagTemp = 0x10,               // temperature special point
    flagIsobar = 0x20,             // standard isobaric surface
    flagTropopa = 0x40,            // tropopause (with flagTemp)
    flagStdHeight = 0x80,          // standard height
    flagSpeed = 0x100,             // wind speed special point
    flagDir = 0x200,               // wind direction special point
    flagMaxWind = 0x400,           // maximum wind (with flagSpeed)
    flagHighestWind = 0x800,       // a wind maximum without the fall around it (with flagSpeed)
    flag100Hpa = 0x1000,           // the 100 hPa line that splits the parts of the codes
    flag100HpaAdditional = 0x2000, // the blank line inserted after it
    flagGlayerData = 0x4000,       // height above ground, kept in the layer list
};

// What the 100 hPa line adds to its level: it closes every list of the lower parts.
constexpr uint32_t flags100HpaLine = flag100Hpa | flagDir | flagSpeed | flagTemp | flagHumi | flagEndFly;
// The flags of the blank line inserted after the 100 hPa level instead.
constexpr uint32_t flags100HpaBlankLine = (flags100HpaLine & ~flag100Hpa) | flag100HpaAdditional;

static_assert(flags100HpaLine == 0x131C);
static_assert(flags100HpaBlankLine == 0x231C);

} // namespace formats
