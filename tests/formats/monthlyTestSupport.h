#pragma once
// A month of archived soundings for the monthly outputs: an application with
// formats and an archive over a folder of the test's own, filled with data
// files of synthetic soundings (each warmer than the one before), one of the
// month before, and one flight stored in two files.
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "formatsTestSupport.h"
#include "support/soundingFlight.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace monthlyTest {

using namespace soundingTest;

inline constexpr double day = 86400.0;

// One synthetic sounding: the day of May 2024, the launch hour and how much
// warmer than the standard atmosphere it is.
struct sounding_t {
    int dayOfMonth;
    double launchHour;
    double warmer;
};

// The flight with its temperatures, surface temperature and dew points moved;
// calm from 5 to 6.2 km, around the 500 hPa surface.
inline std::shared_ptr<telemetryDataClass> makeMonthSounding(const sounding_t& s, double monthStart) {
    flight_t f;
    f.topPressure = 80;
    f.date = monthStart + (s.dayOfMonth - 1) * day;
    f.launchOfDay = s.launchHour * 3600.0;
    auto table = makeSounding(f);
    for (auto& r : table->telemetry().records()) {
        for (auto* ht : {&r.humiTemp, &r.humiTempFilt}) {
            ht->temperature += s.warmer;
            ht->temperatureNoRadCorr += s.warmer;
            ht->dewPoint = meteoSession::calcDewPoint(ht->temperature, ht->humidity);
        }
        const double h = r.coordFilt.geopotentialHeight;
        if (h >= 5000 && h <= 6200)
            for (auto* w : {&r.wind, &r.windFilt}) {
                w->speed = 0;
                w->speedNorth = w->speedEast = 0;
            }
    }
    auto a = table->options();
    a->setDouble("surface.temp", a->getDouble("surface.temp", 0.0) + s.warmer, false);
    a->setString("station.vpoint", "VP1", false);
    a->setString("station.descript", "Kestrel Hill & <North>", false);
    return table;
}

inline constexpr double may2024 = 1714521600.0;   // 2024-05-01 00:00 UTC
inline constexpr double april2024 = 1711929600.0; // 2024-04-01 00:00 UTC

class monthFolder : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        std::filesystem::create_directories(archiveDir);
    }

    kvApp::kvApplication& makeArchiveApp() {
        parts_t parts;
        parts.archive = archiveKeeper_->factory(formats_);
        parts.textOptions = {{"app.arch.path", archiveDir.string()}};
        return makeApp(parts);
    }

    std::shared_ptr<archive::archiveHostKeeper> archiveKeeper_ = std::make_shared<archive::archiveHostKeeper>();

    void writeDataFile(const std::filesystem::path& path, const std::shared_ptr<telemetryDataClass>& table) {
        const auto format = registry().makeFormat("zoro");
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        ASSERT_TRUE(format->saveToFile(path.string(), ctx, nullptr)) << ctx.getError().text;
    }

    // The month: the soundings of May (the third one also stored as a copy) and one of April.
    void writeMonth(size_t count = 5) {
        configure("zoro");
        for (size_t i = 0; i < count; ++i) {
            const sounding_t s = may[i % std::size(may)];
            writeDataFile(archiveDir / ("may" + std::to_string(i) + ".zoro"), makeMonthSounding(s, may2024));
        }
        files = count + 1;
        if (count > 2) {
            std::filesystem::copy_file(archiveDir / "may2.zoro", archiveDir / "may2copy.zoro");
            ++files;
        }
        writeDataFile(archiveDir / "april.zoro", makeMonthSounding({28, 6.5, 10}, april2024));
    }

    // Runs the application and waits until every data file was listed and read once.
    void runAndWaitListed() {
        app_->run();
        ASSERT_TRUE(kvTest::waitUntil([&] {
            const auto flights = app_->getArchiveServices()->selectFlights([](const kvApp::archivedFlight_t&) { return true; });
            if (flights.size() != files)
                return false;
            for (const auto& f : flights)
                if (f.flyBeginTime < 1)
                    return false;
            return true;
        }));
    }

    // Writes the format for the sounding being saved.
    std::string write(const std::string& id, const std::shared_ptr<telemetryDataClass>& saved, bool nonInteractive,
                      bool& ok, formats::fmtIOContext_t** keep = nullptr) {
        format = registry().makeFormat(id);
        context = std::make_unique<formats::fmtIOContext_t>(nullptr, saved, 0, format.get(), app_->formatIO(), "default");
        context->setNonInteractive(nonInteractive);
        if (preset)
            context->setPrepareContext(*preset);
        std::stringstream out;
        ok = format->saveToStream(out, *context, nullptr);
        if (keep)
            *keep = context.get();
        return out.str();
    }

    static constexpr sounding_t may[] = {
        {2, 6.5, 0}, {5, 18.5, 1}, {10, 6.5, 2}, {15, 18.5, 3}, {20, 6.5, 4}, {25, 18.5, 5}, {28, 6.5, 6}, {30, 18.5, 7},
    };
    std::filesystem::path archiveDir = dir_ / "arch";
    size_t files = 0;
    std::unique_ptr<formats::formatBase> format;
    std::unique_ptr<formats::fmtIOContext_t> context;
    std::optional<formats::fmtPrepareSaveContext> preset;
};

} // namespace monthlyTest
