#pragma once
// What the format and archive tests share: an application in a working folder
// of its own with the formats (and, when asked, the sessions and the
// archive), a telemetry table with every part a data file carries, and file
// helpers.
#include "appCore/decodersRegistryInterface.h"
#include "appCore/kvApplication.h"
#include "formats/crossMeteoDataFile.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsHolder.h"
#include "support/recordStamp.h"
#include "support/workingFolder.h"
#include "utilities/dataLocks.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace formatsTest {

using meteoSession::telemetryDataClass;
using record_t = telemetryDataClass::record_t;

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text with CR LF line ends; the text after the last line end comes last (empty when none).
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    lines.push_back(text.substr(from));
    return lines;
}

// A registry of one decoder type with that id and title, whose codes are 100
// plus the length of the code name.
class oneDecoderTypeRegistry : public kvApp::decodersRegistryInterface {
public:
    explicit oneDecoderTypeRegistry(std::string typeId, std::string title = {})
        : typeId_(std::move(typeId)), title_(std::move(title)) {}

    void setApplication(kvApp::kvApplication*) override {}
    void createDecodersOptions() override {}
    std::unique_ptr<zmDecoders::decoderBase> createDecoder(const std::string&, zmDecoders::decoderSession*,
                                                           bool) override {
        return nullptr;
    }
    size_t typesCount() const override { return 1; }
    zmDecoders::decoderInfo_t typeInfoByIndex(size_t index) const override {
        return index == 0 ? typeInfo(typeId_) : zmDecoders::decoderInfo_t{};
    }
    zmDecoders::decoderInfo_t typeInfo(const std::string& typeId) const override {
        zmDecoders::decoderInfo_t info;
        if (typeId == typeId_) {
            info.typeId = typeId;
            info.title = dt::trString(title_, "zmDecoders::decoderBase");
        }
        return info;
    }
    int64_t getCode(const std::string& typeId, const std::string& key) const override {
        return typeId == typeId_ ? 100 + static_cast<int64_t>(key.size()) : 0;
    }
    bool fillCodes(const std::string&, std::map<std::string, int64_t>& codes) const override {
        codes.clear();
        return false;
    }
    bool storeOptionsCopy(const std::string&, kvOptions::optionsInterface&) const override { return false; }

private:
    std::string typeId_;
    std::string title_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The flight of a table: launch at 2024-05-10 06:30 UTC.
inline constexpr double flightDate = 1715299200.0; // 2024-05-10 00:00 UTC
inline constexpr double launchSeconds = 6 * 3600.0 + 30 * 60.0;

// A table with records, attributes, special points, inversions, local weather
// and data locks. Records are made value-initialised, so bytes outside their
// values are zero as in a table read back.
// The stamp's hundreds give temperatures and humidities that no sonde
// reports once there are more than a few records, and a data file refuses
// those: scaled into the air's range, still distinct.
inline void keepInTheAirsRange(kvBaseTypes::zmTelemetryPartHumiTempStruct& h) {
    h.temperatureNoRadCorr /= -10.0;
    h.temperature /= -10.0;
    h.dewPoint /= -10.0;
    h.humidity /= 100.0;
}

inline std::shared_ptr<telemetryDataClass> makeTable(int records = 12, const std::string& flyUid = "F-1") {
    auto table = std::make_shared<telemetryDataClass>(true, true);
    auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    attributes->setString("station.synindex", "27612", false);
    attributes->setDouble("station.pos.lat", 55.7512, false);
    attributes->setDouble("station.pos.lon", 37.6173, false);
    attributes->setDouble("station.launchpad.height", 150.0, false);
    attributes->setDouble("surface.pressure", 1013.25, false);
    attributes->setDouble("surface.wind.dir", 270.0, false);
    attributes->setDouble("surface.wind.speed", 3.5, false);
    attributes->setString("surface.clouds", "8/8", false);
    attributes->setString("app.runId", "runId:7_8_9x", false);
    if (!flyUid.empty())
        attributes->setString("fly.uid", flyUid, false);
    attributes->setDouble("raw.flyoutDate", flightDate, false);
    attributes->setDouble("vozu.flytb", launchSeconds, false);
    table->setOptions(attributes, meteoSession::noLockHeld);

    const auto& columns = table->telemetry().allDescriptors();
    for (int i = 0; i < records; ++i) {
        auto record = std::make_unique<record_t>();
        record->clear();
        kvTest::stampRecord(record.get(), columns, i + 1);
        keepInTheAirsRange(record->humiTemp);
        keepInTheAirsRange(record->humiTempFilt);
        table->appendRecord(*record, meteoSession::noLockHeld);
    }
    if (records > 2) {
        table->startIndex(1, meteoSession::noLockHeld);
        table->setEndIndex(records - 2, meteoSession::noLockHeld);
        table->specPointsTemp()->setPoint(2, meteoSession::spManual);
        table->specPointsTemp()->setPoint(records - 2, meteoSession::spAutomatic);
        table->specPointsHumi()->setPoint(3, meteoSession::spManual);
        table->groundInversions()->list().emplace_back(1, onGroundInversion_t{3});
    }

    const auto& weatherColumns = table->localWeather().allDescriptors();
    for (int i = 0; i < 2; ++i) {
        auto reading = std::make_unique<telemetryDataClass::localWeather_t>();
        reading->clear();
        kvTest::stampRecord(reading.get(), weatherColumns, 40 + i);
        reading->temperature /= -100.0;
        reading->humidity /= 100.0;
        table->appendLocalWeather(*reading, "station " + std::to_string(i));
    }

    kvBaseTypes::dataLock_t lock;
    lock.setLockType(kvBaseTypes::dataLock_t::lockToPoint);
    lock.setToIndex(records > 4 ? 4 : 0);
    lock.setComment("checked");
    table->addDataLock(lock, meteoSession::noLockHeld);
    return table;
}

// Each test runs in a folder of its own, the working folder of its application.
class appFolder : public ::testing::Test {
protected:
    void TearDown() override { app_.reset(); }

    struct parts_t {
        bool sessions = false;
        // The archive tests pass an archive::archiveHostKeeper's factory over formats_.
        std::function<std::shared_ptr<kvApp::archiveServices>(kvApp::kvApplication&, const std::string&)> archive;
        // Options stored in the configuration file before the application starts.
        std::vector<std::pair<std::string, std::string>> textOptions;
        std::vector<std::pair<std::string, bool>> boolOptions;
        std::shared_ptr<kvApp::decodersRegistryInterface> decodersRegistry;
    };

    kvApp::kvApplication& makeApp(const parts_t& parts) {
        if (!parts.textOptions.empty() || !parts.boolOptions.empty()) {
            kvOptions::kvOptionsHolder holder("app");
            for (const auto& [key, value] : parts.textOptions)
                holder.setString(key, value, false);
            for (const auto& [key, value] : parts.boolOptions)
                holder.setBool(key, value, false);
            std::filesystem::create_directories("fmtTest");
            EXPECT_TRUE(holder.saveToFile("fmtTest/options.cfg"));
        }
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 20000;
        options.formatsFactory = formats_->factory();
        if (parts.sessions)
            options.sessionFactory = meteoSession::makeSessionFactory();
        options.archiveFactory = parts.archive;
        options.decodersRegistry = parts.decodersRegistry;
        app_ = std::make_unique<kvApp::kvApplication>("fmtTest", 1, argv_, "run-1", options);
        return *app_;
    }
    kvApp::kvApplication& makeApp() { return makeApp(parts_t{}); }

    formats::formatsFactory& registry() { return formats_->host()->registry(); }

    // Marks the "default" configuration of the format as accepted by the operator.
    void configure(const std::string& formatId, const std::string& configId = "default") {
        app_->getOptions()->setBool("fmtc." + formatId + "." + configId + ".configured", true, false);
    }

    kvTest::workingFolder folder_{"kvFormatsTest"};
    std::filesystem::path dir_ = folder_.path();
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    // The formats host the application makes, kept as the program entry keeps it.
    std::shared_ptr<formats::formatsHostKeeper> formats_ = std::make_shared<formats::formatsHostKeeper>();
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace formatsTest
