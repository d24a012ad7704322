#include "hwLocatorTesseline/hwLocatorTesseline.h"

// The device's options on its set's pages and the locator's parameter trees
// offered as option descriptors: the operational and configuration trees for
// the parameter windows, the configuration tree once more on the set's
// "Tesseline config" page, and the row of parameters the locator sends on its
// own.

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "hardware/hwBaseStationHardware.h"
#include "hwLocatorTesseline/locatorDiscovery/locatorFinder.h"
#include "hwLocatorTesseline/locatorTcpClient.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"

namespace hardware {

namespace {

constexpr const char* operationalRoot = "cfgRoot/ctOperational";
constexpr const char* configurationRoot = "cfgRoot/ctConfiguraton";
constexpr const char* configPage = "Tesseline config";
constexpr const char* hardwarePage = "Hardware config";
constexpr const char* locatorPage = "Locator settings";
constexpr int treeOrderStep = 100000;

} // namespace

// ---- Options ------------------------------------------------------------------

void hwLocatorTesseline::readOffsets() {
    auto options = hwLocatorBase::getHardwareOptions();
    if (!options)
        return;
    offsetAz.store(options->getDouble("offset.az", missing));
    offsetEl.store(options->getDouble("offset.el", missing));
    offsetUse.store(options->getBool("offset.use", false));
}

void hwLocatorTesseline::applyOptions(uint32_t flags) {
    auto options = hwLocatorBase::getHardwareOptions();
    if (!options || !tcpClient)
        return;
    if (flags & optConnection) {
        if (finder)
            finder->setSubnet(options->getString("tunersearchsubnet", std::string("255.255.255.255")));
        tcpClient->setAuthKey(options->getString("auth.key", std::string()));
        tcpClient->setHost(options->getString("tcp.host", std::string()));
        tcpClient->setPort(uint16_t(options->getLLong("tcp.port", int64_t(defaultTcpPort))));
    }
    if (flags & optTelemetry)
        tcpClient->setTelemetryConfiguration(uint16_t(options->getLLong("window.sndfreq", int64_t(2))),
                                             uint8_t(options->getLLong("window.fmt", int64_t(2))),
                                             uint16_t(options->getLLong("telem.sampl", int64_t(48000))),
                                             uint8_t(options->getLLong("telem.fmt", int64_t(2))),
                                             options->getBool("telem.use", true));
    if (flags & optDebug)
        tcpClient->setDebugLevel(uint8_t(options->getLLong("debug.severity", int64_t(0))));
}

void hwLocatorTesseline::buildConfigDescriptors() {
    auto set = hwLocatorBase::getHardware();
    auto configuration = set ? set->getApp()->getConfiguration() : nullptr;
    if (!configuration)
        return;
    const std::string uid = set->getUid();
    using handler_t = kvOptions::kvOptionDescriptor::handler_t;
    const handler_t connection = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optConnection);
        return 0;
    };
    const handler_t telemetry = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optTelemetry);
        return 0;
    };
    const handler_t debug = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optDebug);
        return 0;
    };
    const handler_t offsets = [this](kvOptions::kvOptionDescriptor&) {
        readOffsets();
        return 0;
    };
    const auto declare = [&](const char* page, const char* group, const char* key, int32_t type,
                             int32_t order, const char* caption, const handler_t& onChange,
                             const std::function<void(kvOptions::kvOptionDescriptor&)>& more) {
        auto d = configuration->makeDescriptor(uid, kvOptions::ownerHardware);
        if (!d)
            return;
        if (*group)
            d->setGroup(group);
        d->setPage(page).setKey(key).setValueType(type).setOwnerClass(trContext);
        more(*d);
        d->setOrder(order);
        if (onChange)
            d->setChangeHandler(onChange);
        d->setCaption(caption);
        d->commit(configuration, d);
    };
    using kvOptions::dvtBool;
    using kvOptions::dvtDouble;
    using kvOptions::dvtInteger;
    using kvOptions::dvtString;
    const auto formats = [](kvOptions::kvOptionDescriptor& d) {
        d.addChoice("1", "PCM 16 bit").addChoice("2", "uLaw (G.711)").addChoice("3", "PCM 8 bit");
    };
    declare(hardwarePage, "", "auth.key", dvtString, 10, "Locator authentication key", connection,
            [](auto& d) { d.setDefaultString("*").setPassword(true); });
    declare(hardwarePage, "Telemetry settings", "telem.use", dvtBool, 10, "Configure telemetry on connecting",
            telemetry, [](auto& d) { d.setDefaultBool(true); });
    declare(hardwarePage, "Telemetry settings", "telem.sampl", dvtInteger, 11, "Telemetry samplerate",
            telemetry, [](auto& d) {
                d.setDefaultLLong(48000)
                    .addChoice("48000", "48000 ksps")
                    .addChoice("24000", "24000 ksps")
                    .addChoice("12000", "12000 ksps");
            });
    declare(hardwarePage, "Telemetry settings", "telem.fmt", dvtInteger, 12, "Telemetry format", telemetry,
            [&](auto& d) {
                d.setDefaultLLong(2);
                formats(d);
            });
    declare(hardwarePage, "Telemetry settings", "window.sndfreq", dvtInteger, 13, "Window update frequency",
            telemetry, [](auto& d) {
                d.setDefaultLLong(2)
                    .addChoice("1", "1 time per second")
                    .addChoice("2", "2 times per second")
                    .addChoice("5", "5 times per second");
            });
    declare(hardwarePage, "Telemetry settings", "window.fmt", dvtInteger, 14, "Window data format", telemetry,
            [&](auto& d) {
                d.setDefaultLLong(2);
                formats(d);
            });
    declare(hardwarePage, "TCP/IP", "tcp.host", dvtString, 30, "Locator TCP host", connection,
            [](auto& d) { d.setDefaultString("localhost"); });
    declare(hardwarePage, "TCP/IP", "tcp.port", dvtInteger, 32, "Locator TCP port", connection,
            [](auto& d) { d.setDefaultLLong(defaultTcpPort); });
    declare(hardwarePage, "TCP/IP", "tunersearchsubnet", dvtString, 35, "Locator search net mask", connection,
            [this](auto& d) {
                d.setDefaultString("255.255.255.255")
                    .setFlags(kvOptions::dfNeedsRestart)
                    .setUserData(static_cast<hwLocatorBase*>(this));
            });
    declare(
        hardwarePage, "TCP/IP", "tuneruid", dvtString, 37, "Select by hw identifier", {}, [this](auto& d) {
            d.setDefaultString("any")
                .setFlags(kvOptions::dfNeedsRestart)
                .setEditorParam("Select...")
                .setDisplayMode(1)
                .setUserData(static_cast<hwLocatorBase*>(this))
                .setTextGetter([this](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                    return selectedLocatorText();
                });
        });
    declare(hardwarePage, "", "debug.severity", dvtInteger, 100, "Locator debug messages level", debug,
            [](auto& d) {
                d.setDefaultLLong(0)
                    .addChoice("0", "0. No debug messages")
                    .addChoice("1", "1. Critical errors")
                    .addChoice("2", "2. Errors")
                    .addChoice("3", "3. Warnings")
                    .addChoice("4", "4. Informations")
                    .addChoice("5", "5. Trace");
            });
    const auto zero = [](auto& d) { d.setDefaultDouble(0.0); };
    declare(locatorPage, "Geo coords offset", "offset.az", dvtDouble, 30, "Geo offset, azimuth", offsets,
            zero);
    declare(locatorPage, "Geo coords offset", "offset.el", dvtDouble, 20, "Geo offset, elevation", offsets,
            zero);
    declare(locatorPage, "Geo coords offset", "offset.use", dvtBool, 10,
            "Use this config insead of locator values", offsets, [](auto& d) { d.setDefaultBool(false); });
    declare(locatorPage, "Start point coords", "releasepoint.az", dvtDouble, 30, "Release point, azimuth", {},
            zero);
    declare(locatorPage, "Start point coords", "releasepoint.el", dvtDouble, 30, "Release point, elevation",
            {}, zero);
}

// ---- Trees as options ---------------------------------------------------------

void hwLocatorTesseline::buildSubscriptionRow(lcp::locatorConnection& connection) {
    lcp::dataRow_t row;
    row.row = lcp::operational;
    row.items = {{"esa.x", 7},
                 {"esa.y", 7},
                 {"esa.max", 15},
                 {"loc.az.c", 5},
                 {"loc.he.c", 5},
                 {"CurRangeInd", 5},
                 {"loc.az.t", 5},
                 {"loc.he.t", 5},
                 {"tun.freq", 10},
                 {"Near_far_zone", 10},
                 {"Auto_sel_n_f", 10},
                 {"win.start", 50},
                 {"win.width", 50},
                 {"tun.afc.en", 30},
                 {"tun.rssi", 10},
                 {"tun.afc.lvl", 10},
                 {"tun.gc.auto", 30},
                 {"tun.gc.ml", 30},
                 {"tun.gc.lvl", 10},
                 {"Angle_auto_track", 50},
                 {"Phase_1", 50},
                 {"Phase_2", 50},
                 {"Phase_3", 50},
                 {"Phase_4", 50},
                 {"Calibr_cntr", 200},
                 {"Rec_PP_ext", 200},
                 {"Freq_offset", 200},
                 {"range_auto_track", 200},
                 {"Wnd_offset_index", 200},
                 {"Start_range_scan", 200}};
    connection.storeDataRow(std::move(row));
    connection.setParametersTrap([this](const lcp::transValue& value,
                                        const lcp::parameterDescription& description,
                                        lcp::cfgType_t tree) { recordParameter(value, description, tree); });
}

std::shared_ptr<kvOptions::kvOptDescriptors> hwLocatorTesseline::treeSet(int tree, bool withRoot) {
    auto set = hwLocatorBase::getHardware();
    lcp::connParameters* params = activeParameters();
    if (!set || !params)
        return nullptr;
    auto descriptors = std::make_shared<kvOptions::kvOptDescriptors>(set->getApp());
    descriptors->setOwner(kvOptions::ownerInterface, "hwParamSetFor:" + hwLocatorBase::getId());
    const auto bindingOf = [](kvOptions::kvOptionDescriptor* d) {
        return lcp::paramBinding(lcp::cfgType_t(d->order() / treeOrderStep), d->shortKey());
    };
    descriptors->setTextGetter(
        [this, bindingOf](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*) {
            lcp::connParameters* p = activeParameters();
            lcp::paramBinding binding = bindingOf(d);
            return p ? p->getValueText(binding, std::string()) : std::string();
        });
    descriptors->setTextSetter([this, bindingOf](kvOptions::kvOptionDescriptor* d,
                                                 kvOptions::optionValueAttributes_t*,
                                                 const std::string& text) {
        if (lcp::connParameters* p = activeParameters()) {
            lcp::paramBinding binding = bindingOf(d);
            p->setValueText(binding, text);
        }
    });
    lcp::parametersDescriptions copy{lcp::cfgType_t(tree)};
    if (!params->getDescriptions(copy, lcp::cfgType_t(tree)) || copy.descriptions.empty())
        return nullptr;
    const std::string root = withRoot ? (tree == 0 ? operationalRoot : configurationRoot) : "";
    for (const auto& [id, description] : copy.descriptions) {
        if (!description || description->getValueType() == lcp::valueType::none)
            continue;
        auto d = descriptors->newDescriptor(false);
        d->setPage(root + description->getPath(&copy))
            .setKey(description->getName())
            .setCaption(description->getDescription())
            .setValueType(kvOptions::dvtString)
            .setDisplayMode(description->getFlags() ? 1 : 0)
            .setOwnerClass(trContext)
            .setOrder(int32_t(description->getId()) + tree * treeOrderStep);
        if (description->getValueType() == lcp::valueType::listChoice) {
            std::vector<lcp::listItem_t> items;
            if (params->getListItems(lcp::cfgType_t(tree), description->getListId(), items))
                for (const auto& item : items)
                    d->addChoice(std::to_string(item.getValue()), item.getLabel());
        }
    }
    return descriptors;
}

std::shared_ptr<kvOptions::kvOptDescriptors> hwLocatorTesseline::getParametersTree(int kind, bool withRoot) {
    if (!isOnline())
        return nullptr;
    if (kind == -1) {
        auto first = treeSet(0, withRoot);
        auto second = treeSet(1, withRoot);
        if (first && first->size()) {
            if (second)
                for (const auto& d : second->snapshot())
                    first->add(d);
            return first;
        }
        return second && second->size() ? second : nullptr;
    }
    if (kind != 0 && kind != 1)
        return nullptr;
    return treeSet(kind, withRoot);
}

bool hwLocatorTesseline::registerConfigs() {
    auto set = hwLocatorBase::getHardware();
    auto configuration = set ? set->getApp()->getConfiguration() : nullptr;
    if (!configuration)
        return false;
    auto tree = getParametersTree(1, false);
    if (!tree)
        return false;
    int32_t position = 0;
    for (const auto& source : tree->snapshot()) {
        auto d = configuration->makeDescriptor(set->getUid(), kvOptions::ownerHardware);
        const int32_t order = position++;
        if (!d)
            continue;
        const std::string name = source->shortKey();
        d->setPage(configPage + source->page())
            .setKey(name)
            .setValueType(kvOptions::dvtString)
            .setOwnerClass(trContext)
            .setOrder(order)
            .setCaption(source->caption())
            .copyChoicesFrom(*source)
            .setTextGetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                lcp::paramBinding binding(lcp::configuration, name);
                lcp::connParameters* p = activeParameters();
                return p ? p->getValueText(binding, std::string()) : std::string();
            })
            .setTextSetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*,
                                        const std::string& text) {
                lcp::paramBinding binding(lcp::configuration, name);
                if (lcp::connParameters* p = activeParameters())
                    p->setValueText(binding, text);
            })
            .setBoolGetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                lcp::paramBinding binding(lcp::configuration, name);
                lcp::connParameters* p = activeParameters();
                return p ? p->getBoundValue<bool>(binding, false) : false;
            })
            .setBoolSetter(
                [this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*, bool v) {
                    lcp::paramBinding binding(lcp::configuration, name);
                    if (lcp::connParameters* p = activeParameters())
                        p->setBoundValue<bool>(binding, v);
                });
        d->commit(configuration, d);
    }
    return true;
}

} // namespace hardware
