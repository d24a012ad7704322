#pragma once
// What a format reads of a sounding: the telemetry table (read under its
// reader lock), the attributes stored with it, the options of the session it
// belongs to, that session's uid and state. A meteo session is one such
// source (sessionSoundingSource); a snapshot of a table is another
// (snapshotSoundingSource), so a writer runs without a session. Beside the
// session, so that the session hands itself out as a source.
#include "dataContainers/tableLock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace egm2008 {
class correctorInterpolator;
}
namespace kvApp {
class archiveServices;
class textMacroSession;
} // namespace kvApp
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
    virtual void completeLoad(bool /*loaded*/, const tableLock* /*held*/) {}
    // Archives the live session behind the source as archiveServices::archivate
    // does (a report run archives the session before its steps); false for a
    // snapshot, which has no session to archive.
    virtual bool archivate(kvApp::archiveServices& /*archive*/, int32_t /*mode*/,
                           const tableLock* /*held*/) const {
        return false;
    }
    // Index of the newest record that no longer changes: the session's stable
    // end; without a session the end of the table (-1 without one).
    virtual int64_t stableEndIndex() const;
    // The source as it is now, over the given table (its own or the one the
    // caller reads instead), for a reader that must see one sounding from
    // start to end while the session goes on: the table copied with its
    // attributes under its reader lock (or held), and the options, uid, state
    // and geoid of this instant. Options that read the table's attributes
    // first read the copy's. A session's copy keeps the session's macro
    // session (the session stays alive with it); without a session the
    // copy's options are its attributes.
    virtual std::shared_ptr<soundingSource> freeze(const telemetryDataClass& table,
                                                   const tableLock* held) const;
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
    bool archivate(kvApp::archiveServices& archive, int32_t mode, const tableLock* held) const override;
    int64_t stableEndIndex() const override;
    std::shared_ptr<soundingSource> freeze(const telemetryDataClass& table,
                                           const tableLock* held) const override;

private:
    const std::shared_ptr<MeteoSessionController> session_;
};

// Empty for a null session.
std::shared_ptr<soundingSource> sourceOfSession(std::shared_ptr<MeteoSessionController> session);

// A copy of a table (telemetryDataClass::makeSnapshot: records, special points,
// inversions and an independent copy of its attributes), with the uid and
// state the caller names; a frozen source adds the options and geoid its live
// source had. Nothing of it changes while a writer reads it.
class snapshotSoundingSource : public soundingSource {
public:
    // What a frozen source keeps of its live one beside the table copy.
    struct frozen_t {
        std::string uid;
        uint32_t stateFlags = 0;
        // Empty: the copy's attributes.
        std::shared_ptr<kvOptions::optionsInterface> options;
        std::shared_ptr<egm2008::correctorInterpolator> geoid;
        // The session as the text macros see it, kept alive by keeper.
        kvApp::textMacroSession* macroSession = nullptr;
        std::shared_ptr<const void> keeper;
    };

    // Copies source under the caller's token held or, with noLockHeld, under
    // its reader lock.
    snapshotSoundingSource(const telemetryDataClass& source, const tableLock* held,
                           std::string uid = std::string(), uint32_t stateFlags = 0);
    // Takes a table nobody else writes any more (an already made snapshot, a
    // table built for a test) as it is.
    explicit snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table,
                                    std::string uid = std::string(), uint32_t stateFlags = 0);
    // Takes a table copy and what freeze kept of the live source.
    snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table, frozen_t frozen);

    std::shared_ptr<telemetryDataClass> telemetry() const override { return table_; }
    std::shared_ptr<kvOptions::optionsInterface> attributes() const override;
    std::shared_ptr<kvOptions::optionsInterface> options() const override;
    std::string uid() const override { return frozen_.uid; }
    uint32_t stateFlags() const override { return frozen_.stateFlags; }
    kvApp::textMacroSession* macroSession() const override { return frozen_.macroSession; }
    std::shared_ptr<egm2008::correctorInterpolator> geoid() const override { return frozen_.geoid; }

private:
    const std::shared_ptr<telemetryDataClass> table_;
    const frozen_t frozen_;
};

} // namespace meteoSession
