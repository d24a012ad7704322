#include "decoders/commonDecodersOptions/commonDecodersOptions.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

KV_LOG_GROUP("commdedop", "Common decoder options", 4);

namespace zmDecoders {

namespace {

constexpr const char* keyUsing = ".decopts.regional.using";
constexpr const char* keyText = ".decopts.regional.text";
constexpr const char* keyK[3] = {".decopts.rcorr.k1", ".decopts.rcorr.k2", ".decopts.rcorr.k3"};
constexpr const char* regionalGroup = "Regional data";
constexpr const char* regionalCaption = "Export regional data to telegramms";
constexpr const char* coefficientsGroup = "Radiation correction formula coefficients";
constexpr const char* coefficientCaptions[3] = {"K1 coefficient", "K2 coefficient", "K3 coefficient"};
constexpr const char* regionalDefault = "-----";

} // namespace

commonDecodersOptions::commonDecodersOptions(kvApp::kvApplication& app, std::string uid, dt::trString title,
                                             double k1, double k2, double k3)
    : app_(app), uid_(std::move(uid)), title_(std::move(title)) {
    if (auto configuration = app_.getConfiguration()) {
        const std::string page = "Decoders/" + app_.translate(title_);
        const auto declare = [&](const char* suffix, int32_t type, const char* group, const char* caption,
                                 int32_t order) {
            auto d = configuration->makeDescriptor(app_.getAppId(), kvOptions::ownerApplication);
            if (d)
                d->setPage(page)
                    .setKey(uid_ + suffix)
                    .setValueType(type)
                    .setGroup(group)
                    .setOwnerClass(ownerClass)
                    .setOrder(order)
                    .setUserData(this)
                    .setCaption(caption);
            return d;
        };
        if (auto d = declare(keyUsing, kvOptions::dvtBool, regionalGroup, regionalCaption, 10)) {
            d->setDefaultBool(false);
            d->commit(configuration, d);
        }
        if (auto d = declare(keyText, kvOptions::dvtString, regionalGroup, regionalCaption, 11)) {
            d->setDefaultString(regionalDefault).setMaxLength(5);
            d->commit(configuration, d);
        }
        const double k[3] = {k1, k2, k3};
        for (int i = 0; i < 3; ++i)
            if (auto d = declare(keyK[i], kvOptions::dvtDouble, coefficientsGroup, coefficientCaptions[i],
                                 31 + i)) {
                d->setDefaultDouble(k[i]);
                d->commit(configuration, d);
            }
    }
    KVLOGO_I << "Common options set is created for decoder UID = " << uid_ << " named " << title_.text;
}

commonDecodersOptions::~commonDecodersOptions() {
    // While the application shuts down its configuration goes with it.
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (!(tasks && tasks->isShuttingDown()))
        if (auto configuration = app_.getConfiguration())
            configuration->removeOwnerDescriptors(kvOptions::ownerApplication, this);
    KVLOGO_I << "Common options set is removed for decoder UID = " << uid_ << " named " << title_.text;
}

void commonDecodersOptions::storeOptionsCopyInInterface(kvOptions::optionsInterface& target) {
    auto options = app_.getOptions();
    if (!options)
        return;
    const std::string prefix = app_.getAppId() + "." + uid_;
    const bool regionalUse = options->getBool(prefix + keyUsing, false);
    const std::string regionalText = options->getString(prefix + keyText, std::string(regionalDefault));
    double k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = options->getDouble(prefix + keyK[i], 0.0);
    KVLOGO_I << "Storing options copy in IFACE uid = " << uid_
             << " use regional = " << (regionalUse ? "YES" : "NO") << " regional data = " << regionalText
             << " rad corr K1 = " << k[0] << " rad corr K2 = " << k[1] << " rad corr K3 = " << k[2];
    target.setBool("consts.regional.use", regionalUse, false);
    target.setString("consts.regional.data", regionalText, false);
    target.setDouble("rcorr.k1", k[0], false);
    target.setDouble("rcorr.k2", k[1], false);
    target.setDouble("rcorr.k3", k[2], false);
}

} // namespace zmDecoders
