#include "components/customAnalogDecoder/customAnalogDecoder.h"

#include "appCore/kvApplication.h"
#include "components/appComponentsController.h"
#include "logControl/processLogger.h"
#include "decoders/decodersRegistry.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"

KV_LOG_GROUP("candec", "Custom analog decoder app component", 6);

namespace comps {

namespace {

using zmDecoders::analogDecoder::decoderTimings_t;

struct timingOption_t {
    const char* key;
    const char* caption;
    bool integer;
    double defaultValue;
    int32_t order;
};

// In declaration order.
constexpr timingOption_t timingOptions[] = {
    {"periodBaseMin", "Base period MIN, uS", false, 1449, 10},
    {"periodBaseMax", "Base period MAX, uS", false, 1785, 11},
    {"pulseBaseMin", "Pulse base MIN, uS", false, 200, 12},
    {"pulseBaseMax", "Pulse base MAX, uS", false, 350, 13},
    {"periodTempMin", "Temp period MIN, uS", false, 1526, 14},
    {"periodTempMax", "Temp period MAX, uS", false, 58821, 15},
    {"periodHumiMin", "Humi period MIN, uS", false, 1562, 16},
    {"periodHumiMax", "Humi period MAX, uS", false, 2564, 17},
    {"pulseTelemMin", "Telemetry pulse MIN, uS", false, 435, 18},
    {"pulseTelemMax", "Telemetry pulse MAX, uS", false, 765, 19},
    {"maxPeriodJitterTicks", "Period jitter MAX, samples", true, 5, 20},
    {"maxPulseJitterTicks", "Pulse jitter MAX, samples", true, 3, 21},
    {"channelPeriodMin", "Channel period MIN, uS", false, 5100000, 22},
    {"channelPeriodMax", "Channel period MAX, uS", false, 5400000, 23},
    {"addCountsOnTempMeasureFails", "Collect with old temp if decode fails, times", true, 0, 25},
    {"minSeqPulses", "Minimum number of consecutive pulses", true, 3, 26},
};
constexpr const char* choicesKey = "addCountsOnTempMeasureFails";

struct codeOption_t {
    const char* key; // the sonde code key the message writers ask for
    const char* caption;
    int64_t defaultValue;
    int32_t order;
};

constexpr codeOption_t codeOptions[] = {
    {"0-02-011fm", "Sonde type code (0-02-011), FM35", 90, 11},
    {"0-02-011b", "Sonde type code (0-02-011), BUFR", 190, 12},
    {"0-02-015", "Code completness (0-02-015)", 255, 13},
    {"0-02-095", "Pressure sensor type (0-02-095)", 255, 14},
    {"0-02-096", "Temperature sensor type (0-02-096)", 255, 11},
    {"0-02-097", "Humidity sensor type (0-02-097)", 255, 15},
    {"0-02-191", "Geopotential height calc type (0-02-191)", 255, 16},
};
constexpr const char* codePrefix = "code.";
constexpr int64_t missingCode = 255;

} // namespace

customAnalogDecoder::customAnalogDecoder(kvApp::kvApplication& application,
                                         std::weak_ptr<const componentsController> components,
                                         zmDecoders::decodersRegistry* decoders)
    : appComponentBase(application), components_(std::move(components)), decoders_(decoders) {}

customAnalogDecoder::~customAnalogDecoder() {
    reRegistrate(true);
}

const componentDescription& customAnalogDecoder::description() {
    static const componentDescription d{dt::trString("Custom decoder for analogue locator sondes", trContext),
                                        componentDescription::creatable, "comp.cAnDecd"};
    return d;
}

bool customAnalogDecoder::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    KVLOGO_D << "buildConfigDescriptors for collection " << getOptions()->name() << " ...";
    std::weak_ptr<appComponentBase> weak = weak_from_this();
    // The timings changed: every decoder of the type takes them at its next request.
    const auto counted = [weak](kvOptions::kvOptionDescriptor&) {
        if (auto self = std::dynamic_pointer_cast<customAnalogDecoder>(weak.lock()))
            self->configCounter_.fetch_add(1);
        return 0;
    };
    for (const auto& o : timingOptions) {
        auto d = set->newDescriptor();
        d->setPage("Timings")
            .setKey(o.key)
            .setValueType(o.integer ? kvOptions::dvtInteger : kvOptions::dvtDouble)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(o.order)
            .setChangeHandler(counted)
            .setCaption(o.caption);
        if (o.integer)
            d->setDefaultLLong(int64_t(o.defaultValue));
        else
            d->setDefaultDouble(o.defaultValue);
        if (std::string(o.key) == choicesKey)
            d->addChoice("0", "Disable").addChoice("1", "1 time").addChoice("2", "2 times").addChoice("3", "3 times");
    }
    for (const auto& o : codeOptions)
        set->newDescriptor()
            ->setPage("Telegrams codes")
            .setKey(std::string(codePrefix) + o.key)
            .setValueType(kvOptions::dvtInteger)
            .setGroup("")
            .setOwnerClass(trContext)
            .setDefaultLLong(o.defaultValue)
            .setOrder(o.order)
            .setCaption(o.caption);
    return true;
}

bool customAnalogDecoder::setUidLoadConfig(const std::string& uid) {
    const bool bound = appComponentBase::setUidLoadConfig(uid);
    reRegistrate(false);
    return bound;
}

void customAnalogDecoder::reconfigure() {
    reRegistrate(false);
}

std::string customAnalogDecoder::decoderTypeId() const {
    return getUid() + ".dec";
}

decoderTimings_t customAnalogDecoder::currentTimings() const {
    decoderTimings_t t;
    const auto options = getOptions();
    if (!options)
        return t;
    const auto value = [&](size_t i) {
        const timingOption_t& o = timingOptions[i];
        return o.integer ? double(options->getLLong(o.key, int64_t(o.defaultValue)))
                         : options->getDouble(o.key, o.defaultValue);
    };
    t.periodBaseMin = value(0);
    t.periodBaseMax = value(1);
    t.pulseBaseMin = value(2);
    t.pulseBaseMax = value(3);
    t.periodTempMin = value(4);
    t.periodTempMax = value(5);
    t.periodHumiMin = value(6);
    t.periodHumiMax = value(7);
    t.pulseTelemMin = value(8);
    t.pulseTelemMax = value(9);
    t.maxPeriodJitterTicks = value(10);
    t.maxPulseJitterTicks = value(11);
    t.channelPeriodMin = value(12);
    t.channelPeriodMax = value(13);
    t.addCountsOnTempMeasureFails = int32_t(value(14));
    t.minSeqPulses = int32_t(value(15));
    t.periodTempMaxLimit = t.periodTempMax + 50;
    t.periodBaseMinLimit = t.periodBaseMin - 50;
    t.pulseTelemMaxLimit = t.pulseTelemMax + 40;
    t.pulseBaseMinLimit = t.pulseBaseMin - 20;
    t.channelPeriodMin4 = t.channelPeriodMin * 4;
    t.channelPeriodMax4 = t.channelPeriodMax * 4;
    return t;
}

bool customAnalogDecoder::getDecoderConfig(int32_t& counter, decoderTimings_t& timings) {
    const int32_t current = configCounter_.load();
    if (counter == current)
        return false;
    counter = current;
    KVLOGO_D << "Updating decoder config in customAnalogDecoder comp with ID " << getUid();
    timings = currentTimings();
    return true;
}

int64_t customAnalogDecoder::getTelegramCode(const std::string& key) const {
    const auto options = getOptions();
    return options ? options->getLLong(codePrefix + key, missingCode) : missingCode;
}

void customAnalogDecoder::reRegistrate(bool removeOnly) {
    zmDecoders::decodersRegistry* registry = decoders_;
    if (!registry)
        return;
    const std::string uid = getUid();
    registry->removeType(uid + ".dec");
    if (removeOnly || uid.empty())
        return;
    zmDecoders::decoderRegistration_t record;
    const zmDecoders::customAnalogFinder_t find = finder(components_);
    record.factory = [uid, find](zmDecoders::decoderSession* session, bool declareOptions) {
        return zmDecoders::decCustomAnalog::create(session, declareOptions, uid, find);
    };
    record.codes = [uid, find](const std::string& key) { return zmDecoders::decCustomAnalog::sondeCode(find, uid, key); };
    record.title = dt::trString(userDescription(), "");
    record.typeId = uid + ".dec";
    record.needsLocator = 1;
    record.k1 = 0.0815;
    record.k2 = 0.0014;
    record.k3 = 0.038;
    registry->addType(record);
}

zmDecoders::customAnalogFinder_t customAnalogDecoder::finder(std::weak_ptr<const componentsController> components) {
    return [components = std::move(components)](const std::string& uid) -> std::shared_ptr<zmDecoders::customAnalogSource> {
        const std::shared_ptr<const componentsController> controller = components.lock();
        if (!controller)
            return nullptr;
        std::shared_ptr<customAnalogDecoder> found;
        controller->forEachComponent([&](const loadedComponent_t& entry) {
            if (entry.uid != uid)
                return false;
            found = std::dynamic_pointer_cast<customAnalogDecoder>(entry.component);
            return found != nullptr;
        });
        return found;
    };
}

} // namespace comps
