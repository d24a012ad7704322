#include "meteoSessions/sessionFactory.h"

#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/sessionStateFlags.h"

namespace meteoSession {

namespace {

class sessionFactory final : public kvApp::meteoSessionFactory {
public:
    std::shared_ptr<MeteoSessionController> create(const std::string& uid,
                                                   std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                                                   kvApp::kvApplication* app, int32_t index) override {
        return std::make_shared<MeteoSessionController>(uid, std::move(appOptions), app, index);
    }
    void init(const std::shared_ptr<MeteoSessionController>& session) override {
        if (session)
            session->init(session);
    }
    void setTerminated(MeteoSessionController& session, bool on) override { session.setTerminated(on); }
    bool isTerminated(MeteoSessionController& session) override { return session.isTerminated(); }
    void reinitDecoder(MeteoSessionController& session, bool keepExisting) override {
        session.reinitDecoder(keepExisting);
    }
    void reloadDecoderOptions(MeteoSessionController& session) override {
        session.reloadDecoderOptions(session.getOptions()->getString("decoder", std::string()));
    }
    void destroyDecoder(MeteoSessionController& session) override { session.destroyDecoder(); }
    void invalidateStationPosition(MeteoSessionController& session) override {
        session.invalidateStationPosition();
    }
    std::string uid(MeteoSessionController& session) override { return session.getUid(); }
    bool flightInProgress(MeteoSessionController& session) override {
        const uint32_t flags = session.currentStateFlags();
        return ((flags & sessionStates::stNotPreparing) != 0 && (flags & sessionStates::stCompleted) == 0) ||
               flightArchivePending(session);
    }
    bool flightArchivePending(MeteoSessionController& session) override {
        const auto states = session.getStateController();
        return states && states->flightArchivePending();
    }
    std::string restoredState(MeteoSessionController& session) override {
        const auto table = session.getTelemetryData();
        const size_t records = table ? table->recordCount() : 0;
        const auto states = session.getStateController();
        return std::to_string(records) + " records, state " + (states ? states->currentStateId() : "none");
    }
    std::shared_ptr<kvOptions::optionsInterface> options(MeteoSessionController& session) override {
        return session.getOptions();
    }
    kvApp::textMacroSession* macroSession(MeteoSessionController& session) override { return &session; }
};

} // namespace

std::shared_ptr<kvApp::meteoSessionFactory> makeSessionFactory() {
    return std::make_shared<sessionFactory>();
}

} // namespace meteoSession
