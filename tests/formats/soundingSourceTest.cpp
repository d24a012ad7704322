// The writers read a sounding source: a snapshot of a table made in the test,
// no session anywhere. The snapshot must carry everything TEMP and BUFR read
// of the table (records, special points, attributes) and stay as it was taken.
#include "meteoSessions/soundingSource.h"
#include "dataContainers/telemetryDataClass.h"
#include "messageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace messageTest;

class soundingSources : public writerFixture {
protected:
    // The message written from the source's table, or from the table itself without a source.
    std::string writeFrom(const std::string& formatId,
                          const std::shared_ptr<meteoSession::soundingSource>& source,
                          const std::shared_ptr<telemetryDataClass>& table = nullptr) {
        auto format = registry().makeFormat(formatId);
        formats::fmtIOContext_t ctx(source, source ? source->telemetry() : table, 0, format.get(), app_->formatIO(),
                                    "default");
        std::stringstream out;
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr)) << ctx.getError().text;
        return out.str();
    }
    static std::shared_ptr<telemetryDataClass> flight() {
        flight_t f;
        f.topPressure = 30;
        return makeFixture(f);
    }
};

TEST_F(soundingSources, ASnapshotWritesWhatItsTableWrites) {
    for (const char* formatId : {"fm-35", "bufr"}) {
        const auto table = flight();
        const auto source =
            std::make_shared<meteoSession::snapshotSoundingSource>(*table, meteoSession::noLockHeld);
        ASSERT_NE(source->telemetry(), table) << "a copy, not the table";
        const std::string direct = writeFrom(formatId, nullptr, table);
        ASSERT_FALSE(direct.empty()) << formatId;
        EXPECT_EQ(writeFrom(formatId, source), direct) << formatId;
    }
}

TEST_F(soundingSources, ASnapshotStaysAsItWasTaken) {
    const auto table = flight();
    const auto source =
        std::make_shared<meteoSession::snapshotSoundingSource>(*table, meteoSession::noLockHeld);
    const std::string before = writeFrom("fm-35", source);
    ASSERT_NE(before.find(" 27612 "), std::string::npos) << before;
    // The live table moves on: another station index, a record less at the top.
    table->options()->setString("station.synindex", "27999", false);
    {
        auto lock = table->lockWrite();
        table->setEndIndex(static_cast<int32_t>(table->recordCount()) - 200, &lock);
    }
    EXPECT_EQ(writeFrom("fm-35", source), before);
    const std::string live = writeFrom("fm-35", nullptr, table);
    EXPECT_NE(live.find(" 27999 "), std::string::npos) << live;
    // A snapshot taken now sees the change.
    EXPECT_EQ(writeFrom("fm-35", std::make_shared<meteoSession::snapshotSoundingSource>(
                                     *table, meteoSession::noLockHeld)),
              live);
}

} // namespace
