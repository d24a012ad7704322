#pragma once
// What a format reads of a sounding: the telemetry table (read under its
// reader lock), the attributes stored with it, the options of the session it
// belongs to, that session's uid and state. A meteo session is one such
// source (sessionSoundingSource); a snapshot of a table is another
// (snapshotSoundingSource), so a writer runs without a session. Beside the
// session, so that the session hands itself out as a source.
#include "meteoSessions/dataContainers/tableLock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace egm2008 {
class correctorInterpolator;
}
namespace kvApp {
class textMacroSession;
}
namespace kvOptions {
class optionsInterface;
}
namespace meteoSession {

class MeteoSessionController;
class telemetryDataClass;

class soundingSource {
public:
    virtual ~soundingSource() = default;

    // The table; may be empty (a session that has none yet).
    virtual std::shared_ptr<telemetryDataClass> telemetry() const = 0;
    // The reader lock of the table; the table must exist.
    tableLock lockRead() const;
    // The attributes stored with the table (station, surface, sonde, flight
    // summary); empty when the table has none linked.
    virtual std::shared_ptr<kvOptions::optionsInterface> attributes() const = 0;
    // The options of the sounding's session (its per-session format options);
    // for a snapshot, the snapshot's own copy of them.
    virtual std::shared_ptr<kvOptions::optionsInterface> options() const = 0;
    virtual std::string uid() const = 0;
    // The flag word of the session's current state; 0 outside a state.
    virtual uint32_t stateFlags() const = 0;
    // The session as the text macros see it; null without a session.
    virtual kvApp::textMacroSession* macroSession() const { return nullptr; }
    // The geoid the session's processing takes heights above sea level with;
    // null without a session.
    virtual std::shared_ptr<egm2008::correctorInterpolator> geoid() const { return nullptr; }
    // A reader in the session's own flow tells the session how its load
    // ended (held: the caller's token, or noLockHeld). Nothing without a session.
    virtual void completeLoad(bool /*loaded*/, const tableLock* /*held*/) {
    } // The live session behind the source, for what acts on the session itself
    // (a report run archives it, locks its special points); null for a snapshot.
    virtual std::shared_ptr<MeteoSessionController> liveSession() const { return nullptr; }
};

// A live meteo session as a sounding source (its own table, options, state).
class sessionSoundingSource : public soundingSource {
public:
    explicit sessionSoundingSource(std::shared_ptr<MeteoSessionController> session);

    std::shared_ptr<telemetryDataClass> telemetry() const override;
    std::shared_ptr<kvOptions::optionsInterface> attributes() const override;
    std::shared_ptr<kvOptions::optionsInterface> options() const override;
    std::string uid() const override;
    uint32_t stateFlags() const override;
    kvApp::textMacroSession* macroSession() const override;
    std::shared_ptr<egm2008::correctorInterpolator> geoid() const override;
    void completeLoad(bool loaded, const tableLock* held) override;
    std::shared_ptr<MeteoSessionController> liveSession() const override { return session_; }

private:
    const std::shared_ptr<MeteoSessionController> session_;
};

// Empty for a null session.
std::shared_ptr<soundingSource> sourceOfSession(std::shared_ptr<MeteoSessionController> session);

// A copy of a table (telemetryDataClass::makeSnapshot: records, special points,
// inversions and an independent copy of its attributes), with the uid and
// state the caller names. Nothing of it changes while a writer reads it.
class snapshotSoundingSource : public soundingSource {
public:
    // Copies source under the caller's token held or, with noLockHeld, under
    // its reader lock.
    snapshotSoundingSource(const telemetryDataClass& source, const tableLock* held,
                           std::string uid = std::string(), uint32_t stateFlags = 0);
    // Takes a table nobody else writes any more (an already made snapshot, a
    // table built for a test) as it is.
    explicit snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table,
                                    std::string uid = std::string(), uint32_t stateFlags = 0);

    std::shared_ptr<telemetryDataClass> telemetry() const override { return table_; }
    std::shared_ptr<kvOptions::optionsInterface> attributes() const override;
    std::shared_ptr<kvOptions::optionsInterface> options() const override;
    std::string uid() const override { return uid_; }
    uint32_t stateFlags() const override { return stateFlags_; }

private:
    const std::shared_ptr<telemetryDataClass> table_;
    const std::string uid_;
    const uint32_t stateFlags_;
};

} // namespace meteoSession
