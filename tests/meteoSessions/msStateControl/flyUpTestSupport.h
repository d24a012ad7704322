#pragma once
// A session without application whose flight options are set for the
// synthetic flights of these tests, and the records those flights are made of.
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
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

} // namespace flyUpTest
