#pragma once
// The sounding fixtures the FM 35 and BUFR tests share: flights through the
// standard atmosphere with special points where a real sounding has them
// (temperature points, a tropopause at 11 km, humidity points, the jet's
// maximum wind, wind levels), and a writer run in an application of the test.
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formatsTestSupport.h"
#include "meteoSessions/soundingSource.h"
#include "support/soundingFlight.h"

#include <sstream>
#include <string>

namespace messageTest {

using namespace soundingTest;

// The flight to the top pressure with its special points and the attributes the messages read.
inline std::shared_ptr<telemetryDataClass> makeFixture(const flight_t& flight) {
    auto table = makeSoundingWithPoints(flight);
    auto a = table->options();
    a->setLLong("fly.end.fcc", 1);
    a->setString("sonde.serial", "K1234567", false);
    a->setString("sonde.sensors.serial", "S89", false);
    a->setLLong("sondeCode.0-02-011fm", 27);
    a->setLLong("sondeCode.0-02-011b", 141);
    a->setLLong("sondeCode.0-02-015", 4);
    a->setLLong("sondeCode.0-02-095", 3);
    a->setLLong("sondeCode.0-02-096", 2);
    a->setLLong("sondeCode.0-02-097", 4);
    a->setLLong("sondeCode.0-02-191", 1);
    a->setBool("consts.regional.use", true, false);
    a->setString("consts.regional.data", "12345", false);
    a->setString("station.spps", "UBCX", false);
    a->setDouble("sea.wather.temp", -1.25, false);
    return table;
}

// Writes the format's message of the table with the configuration "default".
class writerFixture : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
    }

    std::string write(const std::string& formatId, const std::shared_ptr<telemetryDataClass>& table,
                      bool preliminary = false, bool* ok = nullptr, std::string* error = nullptr) {
        auto format = registry().makeFormat(formatId);
        // A snapshot of the table, no session: what the writers get outside the session's flow.
        const auto source =
            table && fromSnapshot_
                ? std::make_shared<meteoSession::snapshotSoundingSource>(*table, meteoSession::noLockHeld)
                : nullptr;
        formats::fmtIOContext_t ctx(source, source ? source->telemetry() : table, 0, format.get(), app_->formatIO(),
                                    "default");
        ctx.setPreliminary(preliminary);
        std::stringstream out;
        const bool written = format->saveToStream(out, ctx, nullptr);
        if (ok)
            *ok = written;
        else
            EXPECT_TRUE(written) << ctx.getError().text;
        if (error)
            *error = ctx.getError().text;
        return out.str();
    }

    // False: the writer gets the table itself, for what it stores back in the
    // sounding's attributes (a snapshot keeps those in its own copy).
    bool fromSnapshot_ = true;

    kvOptions::kvOptionsHolder& appOptions() { return *app_->getOptions(); }
    void setConfig(const std::string& formatId, const std::string& key, const std::string& value) {
        appOptions().setString("fmtc." + formatId + ".default." + key, value, false);
    }
    void setConfig(const std::string& formatId, const std::string& key, bool value) {
        appOptions().setBool("fmtc." + formatId + ".default." + key, value, false);
    }
    void setConfig(const std::string& formatId, const std::string& key, int64_t value) {
        appOptions().setLLong("fmtc." + formatId + ".default." + key, value);
    }
};

} // namespace messageTest
