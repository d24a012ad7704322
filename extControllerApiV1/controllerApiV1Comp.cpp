#include "extControllerApiV1/controllerApiV1Comp.h"

#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "comPort/comport.h"
#include "components/comPortEnumeration.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/textEncodings.h"
#include "utilities/translationMarks.h"

#include <string>
#include <utility>
#include <vector>

namespace extCtl {

namespace {

constexpr uint32_t quietWaitMs = 10;
constexpr uint32_t flowingWaitMs = 2;
constexpr uint32_t setupRetryWaitMs = 50;
constexpr uint32_t reconnectWaitMs = 100;
constexpr uint32_t heartbeatMs = 100;
constexpr int64_t baudRates[] = {9600, 14400, 19200, 38400, 57600, 115200, 256000};

} // namespace

controllerApiV1Comp::controllerApiV1Comp(kvApp::kvApplication& application,
                                         std::shared_ptr<formats::formatsHostKeeper> formats)
    : appComponentBase(application) {
    apiConnector::telegramServices_t services;
    services.formats = std::move(formats);
    services.encodingName = [this] { return getEncodingName(); };
    connector_ = std::make_unique<apiConnector>(*this, std::move(services));
    worker_ = std::thread([this] { workerProc(); });
}

controllerApiV1Comp::~controllerApiV1Comp() {
    stop_.store(true);
    if (worker_.joinable())
        worker_.join();
    connector_.reset();
}

std::shared_ptr<comps::appComponentBase>
controllerApiV1Comp::create(kvApp::kvApplication& application,
                            std::shared_ptr<formats::formatsHostKeeper> formats) {
    return std::make_shared<controllerApiV1Comp>(application, std::move(formats));
}

const comps::componentDescription& controllerApiV1Comp::description() {
    static const comps::componentDescription d{dt::trString("External control API v1", trContext),
                                               comps::componentDescription::creatable, typeId};
    return d;
}

std::string controllerApiV1Comp::getEncodingName() const {
    const auto options = getOptions();
    return options ? options->getString(encodingKey, "utf8") : std::string("utf8");
}

void controllerApiV1Comp::fillComPortChoices(
    std::vector<std::pair<std::string, std::string>>& choices) const {
    choices.clear();
    kvApp::kvApplication& app = getApplication();
    helpers::forEachComPortEndpoint(
        app, [&](const std::string& path, std::shared_ptr<cport::comPortInterface>& e) {
            choices.emplace_back(path, app.translate(e->title()) + " [" + path + "]");
            return false;
        });
}

void controllerApiV1Comp::fillEncodingChoices(
    std::vector<std::pair<std::string, std::string>>& choices) const {
    choices.clear();
    for (const auto& coder : enc::encoding_t::coders())
        choices.emplace_back(coder->name(enc::encoding_t::id),
                             getApplication().translateInContext(coder->name(enc::encoding_t::title),
                                                                 coder->name(enc::encoding_t::titleContext)));
}

bool controllerApiV1Comp::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    std::weak_ptr<comps::appComponentBase> weak = weak_from_this();
    auto reconnect = [weak](kvOptions::kvOptionDescriptor&) {
        if (auto self = std::static_pointer_cast<controllerApiV1Comp>(weak.lock()))
            self->reconnect_.store(true);
        return 0;
    };
    auto option = [&](const char* page, const char* key, int32_t type, const char* caption,
                      int32_t order) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage(page)
            .setGroup(std::string())
            .setKey(key)
            .setValueType(type)
            .setCaption(caption)
            .setOwnerClass(trContext)
            .setOrder(order);
    };
    option("Connection", connectionKey, kvOptions::dvtString, "Communication endpoint", 0)
        .setDefaultString(noEndpoint)
        .setChoicesBuilder([weak](kvOptions::kvOptionDescriptor::choices_t& choices) {
            if (auto self = std::static_pointer_cast<controllerApiV1Comp>(weak.lock()))
                self->fillComPortChoices(choices);
        })
        .setChangedHandler(reconnect);
    auto& baud =
        option("Connection", baudKey, kvOptions::dvtInteger, "Baud rate", 1).setDefaultLLong(defaultBaud);
    for (int64_t rate : baudRates)
        baud.addChoice(std::to_string(rate), std::to_string(rate));
    baud.setChangedHandler(reconnect);
    option("Connection", dataBitsKey, kvOptions::dvtInteger, "Data bits", 3)
        .setDefaultLLong(8)
        .addChoice("8", "8 data bits")
        .addChoice("9", "9 data bits")
        .setChangedHandler(reconnect);
    option("Connection", stopBitsKey, kvOptions::dvtInteger, "Stop bits", 4)
        .setDefaultLLong(1)
        .addChoice("1", "1 stop bit")
        .addChoice("2", "1.5 stop bits")
        .addChoice("3", "2 stop bits")
        .setChangedHandler(reconnect);
    option("Connection", parityKey, kvOptions::dvtInteger, "Parity", 4)
        .setDefaultLLong(0)
        .addChoice("0", "None")
        .setChangedHandler(reconnect);
    option("Protocol", encodingKey, kvOptions::dvtString, "Text tables/telegramms encoding", 50)
        .setDefaultString("utf8")
        .setChoicesBuilder([weak](kvOptions::kvOptionDescriptor::choices_t& choices) {
            if (auto self = std::static_pointer_cast<controllerApiV1Comp>(weak.lock()))
                self->fillEncodingChoices(choices);
        });
    return true;
}

void controllerApiV1Comp::notifyFailure(const std::string& text, const std::string& argument) {
    notifications::notifications* centre = getApplication().getNotifications();
    notifications::notificationElement* element = centre ? centre->create() : nullptr;
    if (!element)
        return;
    element->setContext(trContext)
        .setTitle(KV_TRANSLATE_NOOP("extCtl::controllerApiV1Comp", "External api"))
        .setText(text);
    if (text.find("%1") != std::string::npos)
        element->setTextArg(argument);
    element->setKind({1, 8}).setTimeout(3.0).setSticky(true).setPriority(200).setVisible(true, true);
}

void controllerApiV1Comp::connect(std::shared_ptr<cport::comportHandle>& handle,
                                  std::weak_ptr<cport::comPortInterface>& endpoint, bool& notify) {
    waitMs_.store(reconnectWaitMs);
    handle.reset();
    endpoint.reset();
    const auto options = getOptions();
    const std::string path = options ? options->getString(connectionKey, std::string()) : std::string();
    const auto found = helpers::findEndpointByPath(getApplication(), path);
    if (!found) {
        if (notify)
            notifyFailure(KV_TRANSLATE_NOOP("extCtl::controllerApiV1Comp", "Connection endpoint not found!"),
                          std::string());
        notify = false;
        return;
    }
    dt::trString error;
    handle = found->acquire(dt::trString("External control api v1", trContext), &error);
    if (handle || !notify) {
        endpoint = found;
        portSetup_.store(true);
        reconnect_.store(false);
        return;
    }
    notifyFailure(
        KV_TRANSLATE_NOOP("extCtl::controllerApiV1Comp", "Cannot open connection endpoint. Err: %1"),
        getApplication().translate(error));
    notify = false;
}

void controllerApiV1Comp::serveEndpoint(const std::weak_ptr<cport::comPortInterface>& endpoint) {
    const auto live = endpoint.lock();
    if (!live) {
        waitMs_.store(reconnectWaitMs);
        reconnect_.store(true);
        return;
    }
    if (portSetup_.load()) {
        const auto options = getOptions();
        cport::cpConfiguration line;
        line.parity = static_cast<int32_t>(options->getLLong(parityKey, 0));
        line.stopBits = static_cast<int32_t>(options->getLLong(stopBitsKey, 1));
        line.dataBits = static_cast<int32_t>(options->getLLong(dataBitsKey, 8));
        line.baudRate = static_cast<uint32_t>(options->getLLong(baudKey, defaultBaud));
        if (!live->setConfig(line)) {
            waitMs_.store(setupRetryWaitMs);
            return;
        }
        portSetup_.store(false);
    }
    processingInput(live);
}

size_t controllerApiV1Comp::processingInput(const std::shared_ptr<cport::comPortInterface>& endpoint) {
    waitMs_.store(quietWaitMs);
    uint8_t buffer[readBlock];
    const size_t n = endpoint->read(buffer, readBlock);
    // A quiet line still lets a header whose body never came time out.
    if (n == 0 && connector_->pendingInput() == 0)
        return 0;
    if (n > 0)
        waitMs_.store(flowingWaitMs);
    cport::comPortInterface* port = endpoint.get();
    kvApp::taskControl* tasks = getApplication().getTaskControl();
    connector_->process(
        buffer, n,
        [port](const uint8_t* bytes, size_t count) {
            // A short write is continued while the line takes bytes; each
            // write waits a bounded time for a controller that stopped reading.
            size_t done = 0;
            while (done < count) {
                const size_t written = port->write(bytes + done, count - done);
                if (written == 0)
                    break;
                done += written;
            }
            return done;
        },
        [this, tasks] { return stop_.load() || (tasks && tasks->isShuttingDown()); });
    return n;
}

uint64_t controllerApiV1Comp::droppedAnswers() const {
    return connector_ ? connector_->droppedAnswers() : 0;
}

void controllerApiV1Comp::workerProc() {
    kvApp::taskControl* tasks = getApplication().getTaskControl();
    auto task =
        tasks ? tasks->createTask(KV_TR("extCtl::controllerApiV1Comp", "External COM-Control API worker"))
              : nullptr;
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    std::shared_ptr<cport::comportHandle> handle;
    std::weak_ptr<cport::comPortInterface> endpoint;
    bool notify = true;
    while (!stop_.load() && !tasks->isShuttingDown()) {
        if (reconnect_.load() && getOptions())
            connect(handle, endpoint, notify);
        if (handle && handle->isOpen()) {
            serveEndpoint(endpoint);
            notify = true;
        } else if (handle) {
            notify = true;
            reconnect_.store(true);
        } else {
            reconnect_.store(true);
        }
        task->sleep(waitMs_.load(), heartbeatMs);
    }
}

} // namespace extCtl
