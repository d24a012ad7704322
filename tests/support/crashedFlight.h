#pragma once
// A flight under way, made by the program's own code in the test's process
// and left in the recovery files as a crash leaves it; and what a recovery
// file brings back of it, read through a probe application as a start
// restores it.
#include "appCore/kvApplication.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace kvTest {

// The operator switches the session to the state; its actions run at once.
inline void switchSessionTo(meteoSession::MeteoSessionController& session, const std::string& id) {
    auto states = session.getStateController();
    states->doSwitchToState(id, meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    states->runPendingActions(meteoSession::noLockHeld);
}

// Decoded records of a rising sonde fed to the session: one a second from
// 36,000 s, each 5 m higher and 1e-5 degree further north than the last above
// the station, at 15 degrees falling 0.03 a record, and 60 % humidity.
inline void feedRisingFlight(meteoSession::MeteoSessionController& session, size_t records) {
    kvBaseTypes::Wgs84Coord_t station{};
    session.getStationPosition(nullptr, &station);
    for (size_t i = 0; i < records; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct r;
        r.clear();
        r.referenceTime = 36000.0 + static_cast<double>(i);
        r.referenceTimeValid = true;
        kvBaseTypes::Wgs84Coord_t at{station.lat + 1e-5 * static_cast<double>(i), station.lon,
                                     station.alt + 5.0 * static_cast<double>(i)};
        at.toEcef(r.coord.ecef);
        r.coord.ecefValid = true;
        r.humiTemp.temperatureNoRadCorr = 15.0 - 0.03 * static_cast<double>(i);
        r.humiTemp.temperatureNoRadCorrValid = true;
        r.humiTemp.humidity = 60.0;
        r.humiTemp.humidityValid = true;
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        session.collectDecodedData(r, &attributes);
    }
}

// Saves the session into the application's first recovery file as its
// periodic save does, then leaves the files as a crash leaves them: they stay,
// and nothing after this save reaches them. Whether the file was written.
inline bool saveAsACrashLeavesIt(kvApp::kvApplication& app, meteoSession::MeteoSessionController& session) {
    session.getTelemetryData()->saveRecoveryBlocks(meteoSession::noLockHeld);
    app.saveOptionsRecoveryData();
    const bool saved = appRecoveryCtl::saveRecoveryFile(app.makeRecoveryFilePath(0), 1, &app);
    appRecoveryCtl::setKeepRecoveryFiles(true);
    appRecoveryCtl::enableDataStoring(false);
    return saved;
}

// Runs the application, which saves a recovery file every second, feeds its
// first session a rising flight of that many records and leaves it as a crash
// leaves it (the session then ended by the operator, so that nothing saves it
// again). The session's id; empty when there was no session or no save.
inline std::string leaveARisingFlight(kvApp::kvApplication& app, size_t records) {
    app.getOptions()->setLLong("app.recovery.store.interval", 1, false);
    app.run();
    auto session = app.getSession(0);
    if (!session)
        return {};
    switchSessionTo(*session, "flyup");
    feedRisingFlight(*session, records);
    const bool saved = saveAsACrashLeavesIt(app, *session);
    switchSessionTo(*session, "done");
    return saved ? session->getUid() : std::string();
}

// Once that application is gone: storing works again in this process, and the
// next start finds that save alone in the application's folder.
inline void keepOnlyTheCrashSave(const std::filesystem::path& appFolder) {
    appRecoveryCtl::setKeepRecoveryFiles(false);
    appRecoveryCtl::enableDataStoring(true);
    std::filesystem::remove(appFolder / (appRecoveryCtl::kRecoveryFileBase + std::string("2")));
}

// What a recovery file brings back of a session.
struct flightKept_t {
    size_t records = 0;
    std::vector<uint8_t> state; // the state controller's block
    bool operator==(const flightKept_t&) const = default;
};

// Read through a probe application of this process, as a start would restore it.
inline flightKept_t flightInRecoveryFile(const std::string& file, const std::string& uid) {
    recoveryOwner probeOwner;
    appRecoveryCtl::registerApplication(
        &probeOwner, {"probe", std::filesystem::path(file).parent_path().string(), nullptr, nullptr});
    flightKept_t kept;
    {
        recoverable table(uid + ".tm", &probeOwner);
        recoverable states(uid + ".st", &probeOwner);
        table.saveRecoveryData(meteoSession::telemetryDataClass::keyRecords, nullptr, 0, -1);
        states.saveRecoveryData(0, nullptr, 0, -1);
        table.setRestoreHandler([&](int32_t key, std::istream&, uint64_t size) {
            if (key == meteoSession::telemetryDataClass::keyRecords)
                kept.records = size / sizeof(kvBaseTypes::zmTelemetryRecordStruct);
            return true;
        });
        states.setRestoreHandler([&](int32_t key, std::istream& in, uint64_t size) {
            if (key == 0) {
                kept.state.resize(size);
                in.read(reinterpret_cast<char*>(kept.state.data()), static_cast<std::streamsize>(size));
            }
            return true;
        });
        appRecoveryCtl::loadRecoveryInfoFromFiles({file}, &probeOwner);
    }
    appRecoveryCtl::unregisterApplication(&probeOwner);
    return kept;
}

// Whether one of the application's recovery files, written after since, holds
// the session's records, that many.
inline bool savedWithTheFlight(const std::filesystem::path& appFolder, std::filesystem::file_time_type since,
                               const std::string& uid, size_t records) {
    for (int index : {1, 2}) {
        const std::filesystem::path file = appFolder / (appRecoveryCtl::kRecoveryFileBase + std::to_string(index));
        std::error_code ec;
        if (std::filesystem::last_write_time(file, ec) > since && !ec &&
            flightInRecoveryFile(file.string(), uid).records == records)
            return true;
    }
    return false;
}

} // namespace kvTest
