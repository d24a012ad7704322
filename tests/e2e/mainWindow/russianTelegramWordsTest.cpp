// The first words of the telegrams at a station set to Russian, started as
// the program starts it with its window and as the headless replay starts it
// without one: the program's start options with the language the program
// installs first, then (with the window) the toolkit's translation and the
// main window. The layer telegram of a flight written through the session's
// options opens with the Russian word, and the storm telegram's first word is
// the Russian one too.
#include "gui/guiUtils/guiStartup.h"
#include "gui/mainWindow/mainWindowTestSupport.h"

#include "dataContainers/telemetryDataClass.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/soundingSource.h"
#include "programStart/programStart.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class russianTelegramWords : public kvTest::mainWindowTest {};

TEST_F(russianTelegramWords, LayerAndStormTelegramsOpenWithTheRussianWordsInTheWindowAndHeadless) {
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "with the window" : "headless");
        controller_.reset();
        app_.reset();
        language_.reset();
        configure([](kvOptions::kvOptionsHolder& h) { h.setString("app.language", "ru", false); });
        const auto start = programStart::stationStartOptions(&hosts_);
        decodersRegistry = start.decodersRegistry;
        formatsFactory = start.formatsFactory;
        hardwareFactory = start.hardwareFactory;
        languageInstaller = guiStartup::installStartLanguage;
        makeApp();
        if (withWindow)
            language_.emplace(*app_, "ru");
        app_->run();
        if (withWindow)
            controller_ = std::make_unique<mainInterfaceCtl>(*app_, *qApp, hosts_);

        const auto session = app_->getSession(0);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->getOptions()->getString("storm.hdrtext", std::string()), "ШТОРМ");

        const auto formats = hosts_.formats();
        ASSERT_TRUE(formats);
        auto layer = formats->registry().makeFormat("layer");
        ASSERT_TRUE(layer);
        // The session's own table flies: the telegram reads the session's options through it.
        const auto table = session->getTelemetryData();
        ASSERT_TRUE(table);
        {
            const auto flight = soundingTest::makeSounding(soundingTest::flight_t{});
            const auto lock = table->lockWrite();
            for (const auto& record : flight->telemetry().records())
                table->appendRecord(record, &lock);
            table->startIndex(flight->startIndex(), &lock);
            table->setEndIndex(flight->finalIndex(), &lock);
        }
        formats::fmtIOContext_t context(meteoSession::sourceOfSession(session), table, 1, layer.get(),
                                        app_->formatIO(), "default");
        std::stringstream out;
        ASSERT_TRUE(layer->saveToStream(out, context, nullptr)) << context.getError().text;
        const std::string telegram = out.str();
        EXPECT_EQ(telegram.rfind("СЛОЙ ", 0), 0u) << telegram;
    }
}

} // namespace
