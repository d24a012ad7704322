#pragma once
// Whether a telemetry record or a local weather reading read from a file can
// be what a sonde or a station reported: every value whose flag is set is a
// finite number, and pressure, temperature, humidity, height and wind lie
// within bounds that no sounding, not even one with a failed sensor, leaves.
// Data files carry no check value over their records; this is what tells
// random bytes from a flight.
#include "utilities/telemetryRecord.h"

#include <string>

namespace kvBaseTypes {

// The first value that cannot be, as "<quantity> <value>" (for example
// "temperature 1.2e+214", "pressure nan"); empty when the record can be.
std::string impossibleValue(const zmTelemetryRecordStruct& record);
std::string impossibleValue(const zmLocalWeatherStationData_t& reading);

} // namespace kvBaseTypes
