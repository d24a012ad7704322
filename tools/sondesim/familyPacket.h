#pragma once
// What every packet of the S7 family has in the same form: the head (counter
// byte and UTC time fields from byte 4 on) and the tail (temperature,
// humidity, pressure, the two raw sensor counts, the additional parameter and
// the checksum); each packet places its own fields between them.
#include "tools/sondesim/additionalParameters.h"
#include "tools/sondesim/packetFields.h"
#include "tools/sondesim/sensorReadings.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace sondeSim {

struct packetTailLayout_t {
    size_t temperature;    // int16, 0.01 degree C
    size_t humidity;       // uint16, 0.01 %
    size_t pressure;       // uint16, 0.1 hPa
    size_t temperatureAdc; // int32
    size_t humidityAdc;    // int32
    size_t paramId;        // uint8
    size_t paramValue;     // uint32; the CRC follows it to the end of the packet
};

// The truth file's names of a packet's fields: the head's, the packet's own, the tail's.
std::vector<std::string> familyFieldNames(bool withFraction, std::initializer_list<const char*> own);

// Writes the counter byte (time valid, packet number) and hour, minute,
// second (and the 1/250 s fraction) of utc from byte 4 on, and appends their texts.
packetFields::packetTime_t putPacketHead(std::vector<uint8_t>& packet, uint32_t index, double utc,
                                         bool withFraction, std::vector<std::string>& fields);

// Writes the tail's fields, closes the packet with its checksum and appends their texts.
void putPacketTail(std::vector<uint8_t>& packet, const packetTailLayout_t& layout, const airState_t& air,
                   const sensorReadings_t& sensors, const additionalValue_t& param,
                   std::vector<std::string>& fields);

} // namespace sondeSim
