#pragma once
// How the application makes and drives its meteo sessions without linking the
// session library: the program entry passes the session library's factory,
// tests and tools without sessions pass none.
#include <cstdint>
#include <memory>
#include <string>

namespace kvOptions {
class kvOptionsHolder;
class optionsInterface;
} // namespace kvOptions
namespace meteoSession {
class MeteoSessionController;
}

namespace kvApp {

class kvApplication;
class textMacroSession;

class meteoSessionFactory {
public:
    virtual ~meteoSessionFactory() = default;

    virtual std::shared_ptr<meteoSession::MeteoSessionController>
    create(const std::string& uid, std::shared_ptr<kvOptions::kvOptionsHolder> appOptions, kvApplication* app,
           int32_t index) = 0;
    // Second construction step, once the session is listed.
    virtual void init(const std::shared_ptr<meteoSession::MeteoSessionController>& session) = 0;
    virtual void setTerminated(meteoSession::MeteoSessionController& session, bool on) = 0;
    virtual bool isTerminated(meteoSession::MeteoSessionController& session) = 0;
    virtual void reinitDecoder(meteoSession::MeteoSessionController& session, bool keepExisting) = 0;
    // The decoder types' common options now exist: the session rereads its
    // decoder type's coefficients (their defaults on a first start).
    virtual void reloadDecoderOptions(meteoSession::MeteoSessionController& session) = 0;
    // Only after every task ended.
    virtual void destroyDecoder(meteoSession::MeteoSessionController& session) = 0;
    virtual void invalidateStationPosition(meteoSession::MeteoSessionController& session) = 0;

    // What the application answers for its sessions.
    virtual std::string uid(meteoSession::MeteoSessionController& session) = 0;
    // Past its preparation and not completed, or completed with its archive still to complete: a
    // termination request keeps the flight.
    virtual bool flightInProgress(meteoSession::MeteoSessionController& session) = 0;
    // Completed, with its archive still to complete: the recovery files keep the flight.
    virtual bool flightArchivePending(meteoSession::MeteoSessionController&) { return false; }
    // What a restore brought back of the session, for the log: its records and its state.
    virtual std::string restoredState(meteoSession::MeteoSessionController& session) = 0;
    virtual std::shared_ptr<kvOptions::optionsInterface>
    options(meteoSession::MeteoSessionController& session) = 0;
    // The session as the text macros see it.
    virtual textMacroSession* macroSession(meteoSession::MeteoSessionController& session) = 0;
};

} // namespace kvApp
