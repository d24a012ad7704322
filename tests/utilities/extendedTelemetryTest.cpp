/*
 * Checks how a telemetry record, made of a type number and a 16-byte value, is turned into a name
 * and a readable text. The type decides how the value bytes are understood: as a number, a date, a
 * version, a text or a raw dump. Records are filled through the setters, or byte by byte where a
 * test needs content that the setters would not produce.
 */
#include "utilities/extendedTelemetry.h"

#include <gtest/gtest.h>

#include <cstring>

using kvBaseTypes::extendedTelemetryRecord;

namespace {

extendedTelemetryRecord number(uint16_t type, double v) {
    extendedTelemetryRecord r;
    r.setNumber(type, v);
    return r;
}

// A raw record keeps the byte count in value[0] and an index in value[1], so its data starts at
// value[2]. The filler gives each byte its own position, from A2 to AF.
extendedTelemetryRecord raw(uint8_t count, uint8_t index) {
    extendedTelemetryRecord r;
    r.type = extendedTelemetryRecord::typeRaw;
    r.value[0] = count;
    r.value[1] = index;
    for (size_t i = 2; i < sizeof(r.value); ++i)
        r.value[i] = static_cast<uint8_t>(0xA0 + i);
    return r;
}

// Sets the type alone, for numbers that have no known meaning and therefore no value to fill in.
extendedTelemetryRecord typed(uint16_t type) {
    extendedTelemetryRecord r;
    r.type = type;
    return r;
}

} // namespace

TEST(ExtendedTelemetry, NamesAndTexts) {
    struct textCase {
        extendedTelemetryRecord record;
        const char* name;
        const char* text;
    };
    extendedTelemetryRecord manuf;
    manuf.setDate(extendedTelemetryRecord::typeManufDate, 3, 7, 21);
    extendedTelemetryRecord now;
    // The year is printed as it is stored, padded to two digits but not shortened, so 124 stays
    // 124.
    now.setDate(extendedTelemetryRecord::typeNowDate, 31, 12, 124);
    extendedTelemetryRecord serial;
    serial.setText(extendedTelemetryRecord::typeSerial, "S1234567");
    extendedTelemetryRecord sensorSerial;
    // These 18 characters exceed the field. 15 of them are kept, which leaves the last byte for
    // the terminator.
    sensorSerial.setText(extendedTelemetryRecord::typeSensorSerial, "0123456789ABCDEFGH");
    extendedTelemetryRecord version;
    version.setVersion(1, 4, 1234);

    // The number of decimals depends on the type. 21.25 has an exact binary form, so it is a true
    // tie and rounds to the even digit, 21.2. Its text is split before the C because C is a hex
    // digit and would otherwise become part of the escape.
    const textCase cases[] = {
        {extendedTelemetryRecord(), "none", "<-no-value->"},
        {number(1, 3.14159), "Bat voltage", "3.1V"},
        {number(2, 1.234567), "A coeff", "1.23457"},
        {number(3, -2.345), "B coeff", "-2.35"},
        {number(4, 0.5), "C coeff", "0.500"},
        {manuf, "Manuf date", "03.07.21"},
        {now, "Now date", "31.12.124"},
        {serial, "Serial", "S1234567"},
        {sensorSerial, "Sen. serial", "0123456789ABCDE"},
        {raw(3, 2), "Raw [2]", "A2A3A4"},
        {raw(0, 255), "Raw [255]", ""},
        {number(10, 21.25), "MCU temp",
         "21.2\xC2\xB0"
         "C"},
        {number(11, 1), "Temp ADC A", "1.00000"},
        {number(12, 1), "Temp ADC B", "1.00"},
        {number(13, 1), "Temp ADC C", "1.000"},
        {number(14, 1.5), "Humi ADC A", "1.500000"},
        {number(15, 1), "Humi ADC B", "1.00000"},
        {number(16, 1), "Humi ADC C", "1.000"},
        {version, "FW version", "1.4.1234"},
        {typed(18), "(type 18) unknown", "unimplemented"},
        {typed(65535), "(type 65535) unknown", "unimplemented"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.typeName(), c.name) << "type " << c.record.type;
        EXPECT_EQ(c.record.toText(), c.text) << "type " << c.record.type;
    }
}

TEST(ExtendedTelemetry, RawDumpNeverPassesTheDataBytes) {
    // The count claims 20 bytes, but only 14 follow the two header bytes, so the dump stops there
    // with two digits for each.
    const std::string dump = raw(20, 0).toText();
    EXPECT_EQ(dump.size(), 28u); // 14 bytes
    EXPECT_EQ(dump.substr(0, 2), "A2");
    EXPECT_EQ(dump.substr(26), "AF");
    EXPECT_EQ(raw(14, 0).toText(), dump);
}

TEST(ExtendedTelemetry, TextWithoutTerminatorStaysInTheField) {
    extendedTelemetryRecord r;
    r.type = extendedTelemetryRecord::typeSerial;
    std::memset(r.value, 'Z', sizeof(r.value));
    // All 16 bytes are filled and no terminator is present, so the text has to end by itself after
    // 15 characters.
    EXPECT_EQ(r.toText(), std::string(15, 'Z'));
}

TEST(ExtendedTelemetry, SettersClearTheValueFirst) {
    extendedTelemetryRecord r;
    // Filled with 0xFF so that bytes left over from before would show behind the short text.
    std::memset(r.value, 0xFF, sizeof(r.value));
    r.setText(extendedTelemetryRecord::typeSerial, "ab");
    EXPECT_EQ(r.toText(), "ab");
    EXPECT_EQ(r.value[15], 0);

    const uint8_t data[20] = {1, 2, 3};
    r.setRaw(7, data, sizeof(data));
    // 20 bytes are offered but 14 fit, and the stored count must be the reduced one.
    EXPECT_EQ(r.value[0], 14);
    EXPECT_EQ(r.typeName(), "Raw [7]");
    EXPECT_EQ(r.toText().substr(0, 6), "010203");

    r.setNumber(extendedTelemetryRecord::typeCoeffA, 2.5);
    EXPECT_EQ(r.number(), 2.5);
    EXPECT_EQ(r.value[8], 0);
}
