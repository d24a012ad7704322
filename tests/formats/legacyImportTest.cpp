// The legacy data file import: files written by a Python fixture (struct and
// zlib), plain and compressed, import to the same table; the size limits
// hold to the byte; a cut or damaged compressed body and a damaged body are
// refused; the value records convert as their table says; the completion
// derives heights, flight start and end and unwrapped wind directions; and
// a session that loads a file completes, or goes back to preparation, empty.
#include "formats/zmdf/zmdfConverters.h"
#include "formats/zmdf/zmdfLegacyFormat.h"
#include "formats/zmdf/zmdfStreamReader.h"

#include "formats/formatsTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "support/commandOutput.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using formatsTest::telemetryDataClass;
namespace fs = std::filesystem;

class legacyFiles : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
        const auto result = kvTest::runCommand("/usr/bin/python3 '" + std::string(KV_SOURCE_DIR) +
                                               "/tests/formats/data/legacyFile.py' '" + dir_.string() + "'");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // Loads the file into a new table through the registry (detached: mode 0).
    bool load(const std::string& name, std::shared_ptr<telemetryDataClass>& table) {
        table = std::make_shared<telemetryDataClass>(true, true);
        auto format = registry().makeFormatForFile(name, true);
        EXPECT_TRUE(format);
        if (!format)
            return false;
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        return format->loadFromFile((dir_ / name).string(), ctx);
    }

    // The records and attributes of a table as text, to compare two imports.
    static std::string tableText(const telemetryDataClass& table) {
        std::string out;
        const auto& records = table.telemetry().records();
        out += std::to_string(records.size()) + " " + std::to_string(table.startIndex()) + " " +
               std::to_string(table.endIndex()) + "\n";
        for (const auto& r : records)
            out += std::to_string(r.coordFilt.geopotentialHeight) + " " + std::to_string(r.windFilt.dirGradPlain) +
                   " " + std::to_string(r.navi.precisionY) + "\n";
        return out;
    }
};

TEST_F(legacyFiles, PlainAndCompressedImportTheSameTable) {
    std::shared_ptr<telemetryDataClass> plain, packed;
    ASSERT_TRUE(load("plain.zmdf", plain));
    ASSERT_TRUE(load("packed.zmdf", packed));
    EXPECT_EQ(tableText(*plain), tableText(*packed));
    EXPECT_EQ(plain->recordCount(), 7u);

    const auto a = plain->options();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getString("sonde.serial", std::string()), "A123");
    EXPECT_EQ(a->getString("station.descript", std::string()), "Old Station");
    EXPECT_EQ(a->getString("decoder", std::string()), "decTypeS7");
    EXPECT_DOUBLE_EQ(a->getDouble("surface.wind.dir", 0.0), 90.0);
    EXPECT_DOUBLE_EQ(a->getDouble("surface.pressure", 0.0), 1013.2);
    EXPECT_EQ(a->getLLong("ascention.try", int64_t{0}), 2);
    int64_t number = 0;
    EXPECT_FALSE(a->getLLong("ascention.number", number)); // refused: another size
    EXPECT_DOUBLE_EQ(a->getDouble("station.pos.lat", 0.0), 55.75);
    EXPECT_EQ(a->getString("station.synindex", std::string()), "27612");
    EXPECT_EQ(a->getLLong("bufr.0-02-103", int64_t{0}), 7);
    EXPECT_FALSE(a->getLLong("bufr.0-02-10", number));
    EXPECT_EQ(a->getLLong("consts.0-02-003", int64_t{0}), 17);
    // 45000.75 days after 1899-12-30 is 2023-03-15 18:00 UTC; the fly-out date is that day.
    EXPECT_EQ(kvUtils::timeFormat("%Y-%m-%d %H:%M", zmdf::legacyDaysToSeconds(45000.75)), "2023-03-15 18:00");
    EXPECT_EQ(kvUtils::timeFormat("%Y-%m-%d %H:%M", meteoSession::sessionAttributes(*plain).flyOutDate()),
              "2023-03-15 00:00");

    // Heights 5, 3, 4, 6, 9, 7, 8: launch at 1, burst at 4.
    EXPECT_EQ(plain->startIndex(), 1);
    EXPECT_EQ(plain->endIndex(), 4);
    const auto& r = plain->telemetry().records();
    EXPECT_TRUE(r[0].coordFilt.geopotentialHeightValid);
    EXPECT_TRUE(r[0].coord.geopotentialHeightValid);
    EXPECT_NEAR(r[0].coordFilt.geopotentialHeight, 5.0, 0.05);
    // "pry" 25 reads as 2.5, "prz" 25 as 25.
    EXPECT_DOUBLE_EQ(r[0].navi.precisionY, 2.5);
    EXPECT_DOUBLE_EQ(r[0].navi.precisionXZ, 25.0);
    // 350 then 10 degrees continue to 370.
    EXPECT_NEAR(r[0].windFilt.dirGradPlain, 350.0, 1e-9);
    EXPECT_NEAR(r[1].windFilt.dirGradPlain, 370.0, 1e-9);
    EXPECT_NEAR(r[1].wind.dirGradPlain, 370.0, 1e-9);
    EXPECT_NEAR(r[1].windFilt.speedNorth, 5.0 * std::cos(10.0 * M_PI / 180.0), 1e-9);
    EXPECT_TRUE(r[1].humiTemp.humidityValid);
    // The tropopause at record 2 and the manual humidity point at 3; the point past the records is dropped.
    ASSERT_EQ(plain->specPointsTemp()->size(), 1u);
    EXPECT_EQ(plain->specPointsTemp()->indexAt(0), 2u);
    EXPECT_EQ(plain->specPointsHumi()->size(), 1u);
}

TEST_F(legacyFiles, LimitsHoldToTheByte) {
    std::shared_ptr<telemetryDataClass> table;
    EXPECT_TRUE(load("c4m.zmdf", table));
    EXPECT_FALSE(load("c4m1.zmdf", table));
    EXPECT_TRUE(load("u8m.zmdf", table));
    EXPECT_FALSE(load("u8m1.zmdf", table));
    EXPECT_FALSE(load("records20001.zmdf", table));
}

TEST_F(legacyFiles, DamagedFilesAreRefused) {
    std::shared_ptr<telemetryDataClass> table;
    for (const char* name : {"cut.zmdf", "corrupt.zmdf", "badpoint.zmdf"}) {
        EXPECT_FALSE(load(name, table)) << name;
        EXPECT_EQ(table->recordCount(), 0u) << name;
    }
    // Every cut of the plain file is refused, never read past its end.
    const std::string bytes = formatsTest::readFile(dir_ / "plain.zmdf");
    formatsTest::writeFile(dir_ / "magic.zmdf", "ZMDX" + bytes.substr(4));
    for (size_t cut = 0; cut < bytes.size(); cut += 37) {
        formatsTest::writeFile(dir_ / "cutplain.zmdf", bytes.substr(0, cut));
        EXPECT_FALSE(load("cutplain.zmdf", table)) << cut;
    }
    // Header lengths 22 to 33 pass the container, whose refusal leaves the
    // table as it was; the import that follows empties it first (this body
    // lies at 33, so a shorter length fails it).
    auto reaches = [&](const std::string& name) {
        auto format = registry().makeFormat("zmdf");
        auto kept = formatsTest::makeTable();
        formats::fmtIOContext_t ctx(nullptr, kept, 0, format.get(), app_->formatIO(), "default");
        const bool loaded = format->loadFromFile((dir_ / name).string(), ctx);
        return loaded || kept->recordCount() == 0;
    };
    for (const auto& [length, accepted] : {std::pair{21u, false}, {22u, true}, {33u, true}, {34u, false}}) {
        std::string changed = bytes;
        const uint32_t l = length;
        std::memcpy(&changed[21], &l, 4);
        formatsTest::writeFile(dir_ / "length.zmdf", changed);
        EXPECT_EQ(reaches("length.zmdf"), accepted) << length;
    }
    // Compressed with header length 25: 25 header bytes, then the inflated body.
    EXPECT_TRUE(reaches("short25.zmdf"));
    EXPECT_FALSE(reaches("magic.zmdf"));
    std::string v32 = bytes;
    v32[4] = 32;
    formatsTest::writeFile(dir_ / "v32.zmdf", v32);
    EXPECT_FALSE(reaches("v32.zmdf"));
}

// One value record: type, size, data.
std::string record(uint8_t type, const std::string& data) {
    std::string out(1, static_cast<char>(type));
    const auto size = static_cast<uint16_t>(data.size());
    out.append(reinterpret_cast<const char*>(&size), 2);
    return out + data;
}
template <class T> std::string bytesOf(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

TEST(legacyValueRecords, ReadValueConvertsByTheWantedType) {
    struct case_t {
        std::string record;
        uint8_t wanted;
        uint16_t size;
        double expected; // as the wanted type reads back
        bool ok;
    };
    const std::string utf16 = std::string("1\0" "2\0" ".\0" "5\0", 8);
    const case_t cases[] = {
        {record(zmdf::typeI16, bytesOf<int16_t>(-5)), zmdf::typeI32, 4, -5, true},
        {record(zmdf::typeText8, "12.5"), zmdf::typeI32, 4, 12, true},
        {record(zmdf::typeText8, "12.5"), zmdf::typeDouble, 8, 12.5, true},
        {record(zmdf::typeText16, utf16), zmdf::typeDouble, 8, 12.5, true},
        {record(zmdf::typeBool, bytesOf<uint8_t>(1)), zmdf::typeDouble, 8, 1.0, true},
        {record(zmdf::typeDouble, bytesOf(-7.9)), zmdf::typeI64, 8, -7, true},
        {record(zmdf::typeFloat, bytesOf(2.5f)), zmdf::typeDouble, 8, 2.5, true},
        {record(zmdf::typeU32, bytesOf<uint32_t>(70000)), zmdf::typeU16, 2, 70000 & 0xFFFF, true},
        {record(zmdf::typeI64, bytesOf<uint16_t>(9)), zmdf::typeI64, 8, 9, true}, // short data: zero-extended
        {record(zmdf::typeU8, bytesOf<uint8_t>(200)), zmdf::typeBool, 1, 1, true},
        {record(zmdf::typeDouble, ""), zmdf::typeI32, 4, 0, true}, // no data at all
    };
    for (const case_t& c : cases) {
        std::stringstream in(c.record);
        zmdf::streamReader_t reader(in);
        uint8_t out[8] = {};
        EXPECT_EQ(reader.readValue(out, c.wanted, c.size), c.ok) << int(c.wanted);
        double got = 0;
        switch (c.wanted) {
        case zmdf::typeI32: got = *reinterpret_cast<int32_t*>(out); break;
        case zmdf::typeI64: got = static_cast<double>(*reinterpret_cast<int64_t*>(out)); break;
        case zmdf::typeU16: got = *reinterpret_cast<uint16_t*>(out); break;
        case zmdf::typeBool: got = out[0]; break;
        default: std::memcpy(&got, out, 8);
        }
        EXPECT_DOUBLE_EQ(got, c.expected) << int(c.wanted) << " from " << int(c.record[0]);
    }

    // A text cannot be converted to: the record is consumed, the reader goes on.
    std::stringstream in(record(zmdf::typeI32, bytesOf<int32_t>(1)) + record(zmdf::typeI32, bytesOf<int32_t>(2)));
    zmdf::streamReader_t reader(in);
    uint8_t text[8] = {};
    EXPECT_FALSE(reader.readValue(text, zmdf::typeText8, 8));
    EXPECT_FALSE(reader.failed());
    int32_t two = 0;
    EXPECT_TRUE(reader.readValue(&two, zmdf::typeI32, 4));
    EXPECT_EQ(two, 2);
    // A type beyond the table fails the reader, and so does a short record.
    std::stringstream bad(record(12, "abcd"));
    zmdf::streamReader_t badReader(bad);
    EXPECT_FALSE(badReader.readValue(&two, zmdf::typeI32, 4));
    EXPECT_TRUE(badReader.failed());
    std::stringstream cut(record(zmdf::typeDouble, "1234"));
    cut.str(cut.str().substr(0, 5));
    zmdf::streamReader_t cutReader(cut);
    double x = 0;
    EXPECT_FALSE(cutReader.readValue(&x, zmdf::typeDouble, 8));
    EXPECT_TRUE(cutReader.failed());
    // Words and texts of the wrong shape.
    std::stringstream words(std::string("\x03\x02\x00\x07\x00\x04\x02\x00\x07\x00", 10));
    zmdf::streamReader_t wordReader(words);
    EXPECT_EQ(wordReader.readWord(), 7);
    EXPECT_EQ(wordReader.readWord(), 0);
    EXPECT_TRUE(wordReader.failed());
    std::stringstream notText(record(zmdf::typeText8, "abc"));
    zmdf::streamReader_t textReader(notText);
    EXPECT_EQ(textReader.readText(), "");
    EXPECT_TRUE(textReader.failed());
}

TEST(legacyConverters, TableDecidesWhatIsApplied) {
    zmdf::converterTable_t converters;
    zmdf::fillConverters(converters);
    telemetryDataClass table(true, true);
    table.setOptions(std::make_shared<kvOptions::kvOptionsHolder>(std::string()), meteoSession::noLockHeld);
    const std::string a123 = std::string("A\0" "1\0" "2\0" "3\0", 8);
    auto apply = [&](uint32_t type, const std::string& data, const std::string& name, bool attribute) {
        return zmdf::applyRaw(converters, table, type, static_cast<uint32_t>(data.size()),
                              reinterpret_cast<const uint8_t*>(data.data()), name, attribute);
    };
    EXPECT_TRUE(apply(7, a123, "ZND:SN", true));
    EXPECT_EQ(table.options()->getString("sonde.serial", std::string()), "A123");
    EXPECT_FALSE(apply(6, "12345678", "ZND:SN", true));
    EXPECT_TRUE(apply(2, "", "station.synindex", false)); // an empty text
    EXPECT_EQ(table.options()->getString("station.synindex", std::string("x")), "");
    EXPECT_FALSE(apply(7, a123, "ZND:SN", false));       // an attribute in the DOR section
    EXPECT_FALSE(apply(4, bytesOf(1.0), "station.lat", true)); // and the other way round
    EXPECT_FALSE(apply(4, bytesOf<int16_t>(1), "FLY:CNTRS", true));
    EXPECT_TRUE(apply(4, bytesOf<int32_t>(1), "GMT", true));
    EXPECT_TRUE(apply(2, "x", "glayer.ehdr.any", false));
    EXPECT_FALSE(apply(2, "x", "glayer.other", false));
    EXPECT_FALSE(apply(2, "x", "unknown", false));
    // The second StopTime entry counts from the fly-out date the first set.
    EXPECT_TRUE(apply(10, bytesOf(45000.75), "Fly:StartTime", true));
    EXPECT_TRUE(apply(10, bytesOf(45000.8), "Fly:StopTime", true));
    EXPECT_DOUBLE_EQ(table.options()->getDouble("optName", 0.0), 19 * 3600.0 + 12 * 60.0);
}

class legacySession : public legacyFiles {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp(parts_t{true, {}, {}, {}, {}});
        const auto result = kvTest::runCommand("/usr/bin/python3 '" + std::string(KV_SOURCE_DIR) +
                                               "/tests/formats/data/legacyFile.py' '" + dir_.string() + "'");
        ASSERT_EQ(result.status, 0) << result.output;
        session = app_->getSession(0);
        ASSERT_TRUE(session);
    }
    void TearDown() override {
        session.reset();
        appFolder::TearDown();
    }
    std::string state() { return session->getStateController()->currentStateId(); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

TEST_F(legacySession, LoadedFileCompletesTheSessionAndAFailedOneEmptiesIt) {
    ASSERT_EQ(state(), "prep");
    ASSERT_TRUE(session->loadDataFile((dir_ / "packed.zmdf").string()));
    EXPECT_EQ(state(), "done");
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 7u);
    EXPECT_FALSE(session->loadDataFile((dir_ / "badpoint.zmdf").string()));
    EXPECT_EQ(state(), "prep");
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 0u);
}

} // namespace
