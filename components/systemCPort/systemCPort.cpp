#include "components/systemCPort/systemCPort.h"

#include "logControl/processLogger.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"

KV_LOG_GROUP("syscmpt", "System com port app component", 6);

namespace comps {

systemCPort::systemCPort(kvApp::kvApplication& application) : appComponentBase(application) {}

systemCPort::~systemCPort() {
    // A holder that outlives the component must not reach it any more.
    slot_.detach();
    port_.close();
}

const componentDescription& systemCPort::description() {
    static const componentDescription d{dt::trString("Local system serial port i/o endpoint", trContext),
                                        componentDescription::creatable, "comp.sysCport"};
    return d;
}

bool systemCPort::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    KVLOGO_I << "buildConfigDescriptors for collection " << getOptions()->name() << " ...";
    auto weak = std::weak_ptr<appComponentBase>(weak_from_this());
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(pathKey)
        .setCaption("Port device")
        .setValueType(kvOptions::dvtString)
        .setDefaultString("-")
        .setOwnerClass(trContext)
        .setOrder(10)
        .setChoicesBuilder([](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            for (const auto& [value, caption] : cport::comport::listSystemPorts())
                choices.emplace_back(value, caption);
        })
        .setChangeHandler([weak](kvOptions::kvOptionDescriptor&) {
            if (auto self = std::dynamic_pointer_cast<systemCPort>(weak.lock()))
                self->release();
            return 0;
        });
    return true;
}

std::shared_ptr<cport::comportHandle> systemCPort::acquire(const dt::trString& owner, dt::trString* error) {
    return slot_.take(this, owner, error, [this](dt::trString* reason) {
        if (reason)
            reason->context = trContext;
        const auto options = getOptions();
        const std::string path = options ? options->getString(pathKey, std::string()) : std::string();
        if (path.empty()) {
            if (reason)
                reason->text = "Empty system device path";
            return false;
        }
        return port_.open(path);
    });
}

void systemCPort::release() {
    slot_.drop([this] { port_.close(); });
}

} // namespace comps
