#include "meteoSessions/soundingSource.h"

#include "appCore/formatServices.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

namespace meteoSession {

tableLock soundingSource::lockRead() const {
    return telemetry()->lockRead();
}

int64_t soundingSource::stableEndIndex() const {
    const auto table = telemetry();
    return table ? static_cast<int64_t>(table->endIndex()) : -1;
}

std::shared_ptr<soundingSource> soundingSource::freeze(const telemetryDataClass& table,
                                                       const tableLock* held) const {
    snapshotSoundingSource::frozen_t frozen;
    frozen.uid = uid();
    frozen.stateFlags = stateFlags();
    frozen.geoid = geoid();
    return std::make_shared<snapshotSoundingSource>(telemetryDataClass::makeSnapshot(table, held),
                                                    std::move(frozen));
}

sessionSoundingSource::sessionSoundingSource(std::shared_ptr<MeteoSessionController> session)
    : session_(std::move(session)) {}

std::shared_ptr<telemetryDataClass> sessionSoundingSource::telemetry() const {
    return session_->getTelemetryData();
}

std::shared_ptr<kvOptions::optionsInterface> sessionSoundingSource::attributes() const {
    const auto table = session_->getTelemetryData();
    return table ? table->options() : nullptr;
}

std::shared_ptr<kvOptions::optionsInterface> sessionSoundingSource::options() const {
    return session_->getOptions();
}

std::string sessionSoundingSource::uid() const {
    return session_->getUid();
}

uint32_t sessionSoundingSource::stateFlags() const {
    return session_->currentStateFlags();
}

kvApp::textMacroSession* sessionSoundingSource::macroSession() const {
    return session_.get();
}

std::shared_ptr<egm2008::correctorInterpolator> sessionSoundingSource::geoid() const {
    return session_ ? session_->getEgmInterpolator() : nullptr;
}

void sessionSoundingSource::completeLoad(bool loaded, const tableLock* held) {
    if (auto controller = session_->getStateController())
        controller->completeSession(loaded, held);
}

bool sessionSoundingSource::archivate(kvApp::archiveServices& archive, int32_t mode,
                                      const tableLock* held) const {
    return archive.archivate(session_, mode, held);
}

int64_t sessionSoundingSource::stableEndIndex() const {
    return session_->getStableEndIndex();
}

std::shared_ptr<soundingSource> sessionSoundingSource::freeze(const telemetryDataClass& table,
                                                              const tableLock* held) const {
    snapshotSoundingSource::frozen_t frozen;
    frozen.uid = session_->getUid();
    frozen.stateFlags = session_->currentStateFlags();
    frozen.geoid = session_->getEgmInterpolator();
    frozen.macroSession = session_.get();
    frozen.keeper = session_;
    auto copy = telemetryDataClass::makeSnapshot(table, held);
    // The session's options read its table's attributes first (the table
    // links them as the overlay); the frozen ones read the copy's.
    if (const auto options = session_->getOptions()) {
        const auto overlay = options->overlayHolder();
        frozen.options = options->frozenCopy(overlay && overlay == table.options()
                                                 ? copy->options()
                                                 : kvOptions::kvOptionsHolder::makeCopy(overlay));
    }
    return std::make_shared<snapshotSoundingSource>(std::move(copy), std::move(frozen));
}

std::shared_ptr<soundingSource> sourceOfSession(std::shared_ptr<MeteoSessionController> session) {
    if (!session)
        return {};
    return std::make_shared<sessionSoundingSource>(std::move(session));
}

snapshotSoundingSource::snapshotSoundingSource(const telemetryDataClass& source, const tableLock* held,
                                               std::string uid, uint32_t stateFlags)
    : snapshotSoundingSource(telemetryDataClass::makeSnapshot(source, held), std::move(uid), stateFlags) {}

snapshotSoundingSource::snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table, std::string uid,
                                               uint32_t stateFlags)
    : snapshotSoundingSource(std::move(table), frozen_t{std::move(uid), stateFlags, {}, {}, nullptr, {}}) {}

snapshotSoundingSource::snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table, frozen_t frozen)
    : table_(std::move(table)), frozen_(std::move(frozen)) {}

std::shared_ptr<kvOptions::optionsInterface> snapshotSoundingSource::attributes() const {
    return table_ ? table_->options() : nullptr;
}

std::shared_ptr<kvOptions::optionsInterface> snapshotSoundingSource::options() const {
    return frozen_.options ? frozen_.options : attributes();
}

} // namespace meteoSession
