#include "programStart/programStart.h"

#include "archive/archiveHost.h"
#include "audio/audioController.h"
#include "components/appComponentsController.h"
#include "decoders/decodersRegistry.h"
#include "extControllerApiV1/controllerApiV1Comp.h"
#include "extensions/extManager.h"
#include "formats/formatsHost.h"
#include "hwLocatorTesseline/stationDevices.h"
#include "hardware/hwSetFactory.h"
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "luascript/scriptLibrary.h"
#include "mailSender/mailSender.h"
#include "meteoSessions/sessionFactory.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportsController.h"

namespace programStart {

kvApp::kvApplication::startOptions_t stationStartOptions(archive::stationHosts_t* hosts,
                                                         stationServices_t* services) {
    kvApp::kvApplication::startOptions_t options;
    auto formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
    auto archiveKeeper = std::make_shared<archive::archiveHostKeeper>();
    options.sessionFactory = meteoSession::makeSessionFactory();
    options.hardwareFactory = hardware::makeHardwareSetFactory(hardware::makeStationDevices);
    auto decoders = std::make_shared<zmDecoders::decodersRegistry>();
    options.decodersRegistry = decoders;
    options.formatsFactory = formatsKeeper->factory();
    options.archiveFactory = archiveKeeper->factory(formatsKeeper);
    // The reports find the mail senders among the components the application made.
    auto madeComponents = std::make_shared<std::weak_ptr<comps::componentsController>>();
    options.componentsFactory = [decoders, formatsKeeper, madeComponents](kvApp::kvApplication& app) {
        auto components = std::make_shared<comps::componentsController>(app, decoders.get());
        *madeComponents = components;
        components->getFactory()->addEntry(comps::componentFactory::entryOf<mail::mailSender>());
        components->getFactory()->addEntry(
            {[formatsKeeper](kvApp::kvApplication& a) { return extCtl::controllerApiV1Comp::create(a, formatsKeeper); },
             [] { return extCtl::controllerApiV1Comp::description(); }});
        components->getFactory()->addEntry(
            {[formatsKeeper](kvApp::kvApplication& application) -> std::shared_ptr<comps::appComponentBase> {
                 return std::make_shared<comps::luascriptFileFormatComp>(application, formatsKeeper);
             },
             [] { return comps::luascriptFileFormatComp::description(); }});
        // After every other type: a type id the program knows is never an extension's.
        if (kvApp::extensionServices* extensions = app.getExtManager())
            extensions->componentsFactoryIsOnline(*components->getFactory());
        return std::shared_ptr<kvApp::componentServices>(std::move(components));
    };
    options.audioFactory = audio::makeAudioController;
    options.scriptLibraryFactory = luascript::scriptLibrary::make;
    auto reportsKeeper = std::make_shared<reports::reportsKeeper>();
    options.reportsFactory =
        reportsFactoryOf(reportsKeeper, {formatsKeeper, [madeComponents] { return madeComponents->lock(); }});
    if (services)
        *services = {std::move(reportsKeeper), std::move(madeComponents)};
    options.extensionsFactory = ext::makeExtensionManager;
    if (hosts)
        *hosts = {std::move(formatsKeeper), std::move(archiveKeeper)};
    return options;
}

} // namespace programStart
