#include "application/programStart/programStart.h"

#include "archive/archiveHost.h"
#include "audio/audioController.h"
#include "components/appComponentsController.h"
#include "components/mailSender/mailSender.h"
#include "decoders/decodersRegistry.h"
#include "formats/formatsHost.h"
#include "hardware/hwLocatorTesseline/stationDevices.h"
#include "hardware/hwSetFactory.h"
#include "meteoSessions/sessionFactory.h"

namespace programStart {

kvApp::kvApplication::startOptions_t stationStartOptions() {
    kvApp::kvApplication::startOptions_t options;
    options.sessionFactory = meteoSession::makeSessionFactory();
    options.hardwareFactory = hardware::makeHardwareSetFactory(hardware::makeStationDevices);
    options.decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
    options.formatsFactory = formats::makeFormatsHost;
    options.archiveFactory = archive::makeArchiveHost;
    options.componentsFactory = [](kvApp::kvApplication& app) {
        auto components = std::make_shared<comps::componentsController>(app);
        components->getFactory()->addEntry(comps::componentFactory::entryOf<mail::mailSender>());
        return std::shared_ptr<kvApp::componentServices>(std::move(components));
    };
    options.audioFactory = audio::makeAudioController;
    return options;
}

} // namespace programStart
