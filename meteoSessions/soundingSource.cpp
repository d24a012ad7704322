#include "meteoSessions/soundingSource.h"

#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

namespace meteoSession {

tableLock soundingSource::lockRead() const {
    return telemetry()->lockRead();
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

std::shared_ptr<soundingSource> sourceOfSession(std::shared_ptr<MeteoSessionController> session) {
    if (!session)
        return {};
    return std::make_shared<sessionSoundingSource>(std::move(session));
}

snapshotSoundingSource::snapshotSoundingSource(const telemetryDataClass& source, const tableLock* held,
                                               std::string uid, uint32_t stateFlags)
    : table_(telemetryDataClass::makeSnapshot(source, held)), uid_(std::move(uid)), stateFlags_(stateFlags) {}

snapshotSoundingSource::snapshotSoundingSource(std::shared_ptr<telemetryDataClass> table, std::string uid,
                                               uint32_t stateFlags)
    : table_(std::move(table)), uid_(std::move(uid)), stateFlags_(stateFlags) {}

std::shared_ptr<kvOptions::optionsInterface> snapshotSoundingSource::attributes() const {
    return table_ ? table_->options() : nullptr;
}

std::shared_ptr<kvOptions::optionsInterface> snapshotSoundingSource::options() const {
    return attributes();
}

} // namespace meteoSession
