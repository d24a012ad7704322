#include "components/localWeatherStation/weatherStationBase.h"

#include "appCore/componentServices.h"
#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "components/comPortEnumeration.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"

#include <chrono>

namespace comps {

weatherStationBase::weatherStationBase(kvApp::kvApplication& application, traits_t traits)
    : appComponentBase(application), traits_(traits) {}

weatherStationBase::~weatherStationBase() {
    stopWorker();
}

void weatherStationBase::startWorker() {
    worker_ = std::thread([this] { workerLoop(); });
}

void weatherStationBase::stopWorker() {
    {
        std::lock_guard guard(wakeLock_);
        stop_.store(true);
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::vector<std::pair<std::string, std::string>> weatherStationBase::endpointChoices(kvApp::kvApplication& app) {
    std::vector<std::pair<std::string, std::string>> choices;
    helpers::forEachComPortEndpoint(app, [&](const std::string& path, std::shared_ptr<cport::comPortInterface>& e) {
        choices.emplace_back(path, app.translate(e->title()) + " [" + path + "]");
        return false;
    });
    return choices;
}

bool weatherStationBase::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    kvApp::kvApplication* app = &getApplication();
    auto weak = weak_from_this();
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(connectionKey)
        .setCaption("Communication endpoint")
        .setValueType(kvOptions::dvtString)
        .setDefaultString("-none-")
        .setOwnerClass(traits_.trContext)
        .setOrder(traits_.connectionOrder)
        .setChoicesBuilder([app](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices = endpointChoices(*app);
        })
        .setChangeHandler([weak](kvOptions::kvOptionDescriptor&) {
            if (auto self = std::dynamic_pointer_cast<weatherStationBase>(weak.lock()))
                self->reconnect_.store(true);
            return 0;
        });
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(targetKey)
        .setCaption("Target session")
        .setValueType(kvOptions::dvtString)
        .setDefaultString(allSessions)
        .setOwnerClass(traits_.trContext)
        .setOrder(0)
        .setChoicesBuilder([app](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            choices.emplace_back(allSessions, app->translateInContext("All sessions", "comps::weatherStationWS500UMB"));
            for (size_t i = 0; i < app->sessionsCount(); ++i)
                if (auto session = app->getSession(i))
                    choices.emplace_back(session->getUid(), app->translateText(session->getTitle()));
        });
    return true;
}

void weatherStationBase::notifyFailure(const std::string& text, const std::string& argument) {
    notifications::notifications* centre = getApplication().getNotifications();
    notifications::notificationElement* element = centre ? centre->create() : nullptr;
    if (!element)
        return;
    element->setContext(traits_.trContext).setTitle("Weather station").setText(text);
    if (text.find("%1") != std::string::npos)
        element->setTextArg(argument);
    element->setKind({1, 8}).setTimeout(3.0).setSticky(true).setPriority(200).setVisible(true, true);
}

void weatherStationBase::reconnect(std::shared_ptr<cport::comportHandle>& handle,
                                   std::weak_ptr<cport::comPortInterface>& endpoint) {
    reconnect_.store(false);
    endpoint.reset();
    handle.reset();
    const auto options = getOptions();
    const std::string path = options ? options->getString(connectionKey, std::string()) : std::string();
    auto found = helpers::findEndpointByPath(getApplication(), path);
    if (!found) {
        notifyFailure("Connection endpoint not found!", std::string());
        return;
    }
    dt::trString error;
    handle = found->acquire(dt::trString("Local weather station", traits_.trContext), &error);
    if (!handle) {
        notifyFailure("Cannot open connection endpoint. Err: %1", getApplication().translate(error));
        return;
    }
    endpoint = found;
    configure_.store(true);
}

void weatherStationBase::workerLoop() {
    kvApp::taskControl* tasks = getApplication().getTaskControl();
    auto task = tasks ? tasks->createTask(dt::trString(traits_.taskName, traits_.trContext)) : nullptr;
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query) {
            std::lock_guard guard(wakeLock_);
            stop_.store(true);
            wake_.notify_all();
        }
        return true;
    });
    std::shared_ptr<cport::comportHandle> handle;
    std::weak_ptr<cport::comPortInterface> endpoint;
    while (!stop_.load() && !tasks->isShuttingDown()) {
        if (reconnect_.load() && getOptions())
            reconnect(handle, endpoint);
        if (handle) {
            if (!handle->isOpen()) {
                reconnect_.store(true);
            } else if (auto live = endpoint.lock()) {
                const bool configured = configure_.exchange(false);
                if (configured)
                    live->setConfig(traits_.line);
                pollStep(*live, configured);
            } else {
                reconnect_.store(true);
            }
        }
        std::unique_lock guard(wakeLock_);
        task->heartbeat(kvApp::taskElement::idle, 0);
        wake_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stop_.load(); });
        task->heartbeat(kvApp::taskElement::working, 100);
    }
    task->setStopCallback({});
}

void weatherStationBase::deliver(const stationReading_t& reading) {
    const auto options = getOptions();
    const std::string target = options ? options->getString(targetKey, std::string()) : std::string();
    const std::string source = userDescription();
    kvBaseTypes::zmLocalWeatherStationData_t record;
    record.clear();
    auto set = [](const std::optional<double>& from, double& value, bool& valid) {
        if (from) {
            value = *from;
            valid = true;
        }
    };
    set(reading.temperature, record.temperature, record.temperatureValid);
    set(reading.humidity, record.humidity, record.humidityValid);
    set(reading.pressure, record.pressureMeasured, record.pressureMeasuredValid);
    set(reading.windSpeed, record.wind.speed, record.wind.speedValid);
    set(reading.windDirection, record.wind.dirGrad, record.wind.dirGradValid);
    kvApp::kvApplication& app = getApplication();
    const bool all = target.empty() || target == allSessions;
    // One record for every session: the first stamps its time, the others keep it.
    for (size_t i = 0; i < app.sessionsCount(); ++i) {
        auto session = app.getSession(i);
        if (session && (all || session->getUid() == target)) {
            session->putLocalWeather(record, source);
            if (!all)
                return;
        }
    }
}

} // namespace comps
