#include "programStart/reportsAppServices.h"

#include "meteoSessions/MeteoSessionController.h"

namespace programStart {

reports::reportsAppServices_t reportsAppServicesOf(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    return {application, [app] { return app->getConfiguration(); }, [app] { return app->formatIO(); },
            [app] {
                std::vector<reports::reportSession_t> sessions;
                for (size_t i = 0; i < app->sessionsCount(); ++i) {
                    const auto session = app->getSession(i);
                    sessions.push_back({session, session ? session->getTitle() : std::string()});
                }
                return sessions;
            }};
}

decltype(kvApp::kvApplication::startOptions_t::reportsFactory)
reportsFactoryOf(std::shared_ptr<reports::reportsKeeper> keeper, reports::reportsHosts_t hosts) {
    return [keeper = std::move(keeper), hosts = std::move(hosts)](
               kvApp::kvApplication& app,
               const reports::runServices_t& services) -> std::shared_ptr<kvApp::reportServices> {
        return keeper->make(reportsAppServicesOf(app), services, hosts);
    };
}

} // namespace programStart
