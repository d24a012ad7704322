#pragma once
// A session without application whose flight options are set for the
// synthetic flights of these tests, and the records those flights are made of.
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <memory>

namespace flyUpTest {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

constexpr double groundHeight = 120.0;

inline record_t makeRecord(double t, double h, double v, bool heightValid = true, bool speedValid = true) {
    record_t r;
    r.clear();
    r.referenceTime = t;
    r.referenceTimeValid = true;
    r.coordFilt.geopotentialHeight = h;
    r.coordFilt.geopotentialHeightValid = heightValid;
    r.verticalVelocityFilt = v;
    r.verticalVelocityFiltValid = speedValid;
    return r;
}

// Completion by the beginning of the fall, no falling state, no automatic action.
inline std::shared_ptr<meteoSession::MeteoSessionController> makeFlightSession(bool checking) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    auto opts = session->getOptions();
    opts->setBool("fly.use.checking", checking, false);
    opts->setDouble("station.launchpad.height", 100, false);
    opts->setDouble("fly.start.hlvl", 1000, false);
    opts->setBool("fly.start.helim", true, false);
    opts->setBool("fly.start.disAR", false, false);
    opts->setDouble("fly.start.minvspd", 1, false);
    opts->setLLong("fly.end.autocm", 1);
    opts->setDouble("fly.end.time", 60, false);
    opts->setDouble("fly.end.onhe", 5000, false);
    opts->setDouble("fly.end.lsto", 20, false);
    opts->setBool("fly.sb.use", true, false);
    opts->setDouble("fly.sb.height", 50, false);
    opts->setDouble("fly.sb.time", 60, false);
    opts->setDouble("fly.sb.slowfalltime", 30, false);
    opts->setLLong("fly.end.actions", 0);
    opts->setBool("fly.fall.use", false, false);
    session->init(session);
    auto table = session->getTelemetryData();
    if (table && !table->options())
        table->setOptions(std::make_shared<kvOptions::kvOptionsHolder>("data"), meteoSession::noLockHeld);
    return session;
}

// A flight of a session that asks the operator at the beginning of the fall:
// ground records while "ready", then "flyup" with a climb to 2000 m and a
// fall, until the completion question is held (at most 20 falling records).
inline void flyToCompletionQuestion(meteoSession::MeteoSessionController& session) {
    auto options = session.getOptions();
    options->setLLong("fly.end.autocm", 1);
    options->setLLong("fly.end.actions", 1);
    options->setBool("fly.fall.use", false, false);
    auto controller = session.getStateController();
    double t = 0;
    const auto feed = [&](double h, double v) {
        session.getTelemetryData()->appendRecord(makeRecord(t++, h, v), meteoSession::noLockHeld);
        controller->meteosessionDataReceivedNew(&session);
    };
    kvTest::forceState(session, "ready");
    for (int i = 0; i < 10; ++i)
        feed(groundHeight, 0);
    kvTest::forceState(session, "flyup");
    double h = groundHeight;
    while (h < 2000)
        feed(h += 5, 5);
    for (int i = 0; i < 20 && !controller->heldQuestion(); ++i)
        feed(h -= 15, -15);
}

} // namespace flyUpTest
