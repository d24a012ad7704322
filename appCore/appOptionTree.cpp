// The application's own option tree: hardware and session counts, crash
// recovery, archive folder, GUI look and layout, users, time zone and text
// encodings, and one configuration table per output format.
#include "appCore/formatIOServices.h"
#include "appCore/kvAppConfiguration.h"
#include "application/logsCleanerAppComp.h"
#include "logControl/boundedLogFile.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandler.h"
#include "utilities/textEncodings.h"

#include <string>

namespace kvApp {

using kvOptions::dvtBool;
using kvOptions::dvtButton;
using kvOptions::dvtInteger;
using kvOptions::dvtString;
using kvOptions::dvtTable;

namespace {
constexpr uint64_t needsRestart = kvOptions::dfNeedsRestart;
}

void kvAppConfiguration::buildConfigurationApp(const appTreeSources_t& sources) {
    applicationDescriptors_ = std::make_shared<kvOptions::kvOptDescriptors>(application_);
    builderKeyPrefix_ = "app.";
    builderOwnerId_ = appId_;
    builderOwnerKind_ = kvOptions::ownerApplication;
    startTree(applicationDescriptors_, [] { return dt::trString("Application", trContext); });
    const auto& set = applicationDescriptors_;

    declare(set)
        ->setPage("Hardware")
        .setKey("hardwares")
        .setValueType(dvtInteger)
        .setDefaultLLong(1)
        .setCaption("Hardware sets count")
        .setFlags(needsRestart);
    declare(set)
        ->setPage("Hardware")
        .setKey("meteosessions")
        .setValueType(dvtInteger)
        .setDefaultLLong(1)
        .setCaption("Meteosessions count")
        .setFlags(needsRestart);

    declare(set)
        ->setPage("Recovery")
        .setKey("recovery.use")
        .setValueType(dvtBool)
        .setDefaultBool(true)
        .setCaption("Use application fault recovery")
        .setOrder(10);
    // The saver runs about once a second, so the shortest interval is one cycle.
    declare(set)
        ->setPage("Recovery")
        .setKey("recovery.store.interval")
        .setValueType(dvtInteger)
        .setDefaultLLong(5)
        .setCaption("Recovery information save interval")
        .setOrder(20)
        .addChoice("1", "1 second")
        .addChoice("5", "5 seconds")
        .addChoice("10", "10 seconds")
        .addChoice("20", "20 seconds")
        .addChoice("30", "30 seconds");
    declare(set)
        ->setPage("Recovery")
        .setKey("recovery.compression")
        .setValueType(dvtInteger)
        .setDefaultLLong(1)
        .setCaption("Recovery info compression")
        .setOrder(30)
        .addChoice("0", "No compression")
        .addChoice("1", "Low compression")
        .addChoice("4", "Mid compression")
        .addChoice("9", "High compression");
    declare(set)
        ->setPage("Recovery")
        .setKey("recovery.store.path")
        .setValueType(dvtString)
        .setDefaultString(sources.appDir)
        .setCaption("Recovery information path")
        .setOrder(40)
        .setButtonCaption("Select path...")
        .setActionKind("pathSelect")
        .setChangeHandler([](kvOptions::kvOptionDescriptor&) { return 1; });

    declare(set)
        ->setPage("Archive")
        .setKey("arch.path")
        .setValueType(dvtString)
        .setDefaultString("archive/")
        .setCaption("Archive directory")
        .setOrder(10)
        .setFlags(needsRestart)
        .setChangeHandler([this](kvOptions::kvOptionDescriptor&) {
            auto hook = copyHook(archivePathHook_);
            auto holder = application_ ? application_->getOptions() : nullptr;
            if (hook && holder)
                hook(holder->getString("app.arch.path", std::string(".")));
            return 0;
        });

    const std::string gui = "Graphic interface";
    declare(set)
        ->setPage(gui)
        .setGroup("Scaling (not recommended)")
        .setKey("gui.scalef2")
        .setValueType(dvtString)
        .setDefaultString("1.0")
        .setCaption("Gui scaling factor")
        .setOrder(10)
        .setFlags(needsRestart)
        .addChoice("1.0", "Normal")
        .addChoice("1.1", "Big")
        .addChoice("1.2", "Very large")
        .addChoice("1.3", "Very very large")
        .addChoice("1.4", "Abnormal")
        .addChoice("1.5", "Insane");
    auto fontSize = declare(set);
    fontSize->setPage(gui)
        .setGroup("Font size")
        .setKey("gui.fontsz")
        .setValueType(dvtInteger)
        .setDefaultLLong(-1)
        .setCaption("Default font size")
        .setOrder(10)
        .addChoice("-1", "<System default>");
    for (int px = 10; px <= 16; ++px)
        fontSize->addChoice(std::to_string(px), std::to_string(px) + " px");
    declare(set)
        ->setPage(gui)
        .setGroup("")
        .setKey("language")
        .setValueType(dvtString)
        .setDefaultString("")
        .setCaption("Application language")
        .setOrder(20)
        .setFlags(needsRestart)
        .addChoice("", "By system")
        .addChoice("en", "English")
        .addChoice("ru", "Russian");
    declare(set)
        ->setPage(gui)
        .setKey("gui.caption")
        .setValueType(dvtString)
        .setDefaultString("%Software.Name% %Software.Version% [%Software.Platform%]")
        .setCaption("Main window caption format")
        .setOrder(30)
        .setFlags(needsRestart)
        .setButtonCaption("Edit...");
    struct guiBool {
        const char* key;
        bool value;
        const char* caption;
        int32_t order;
    };
    for (const guiBool& b :
         {guiBool{"gui.addPauseSearchBox", true, "Add pause serach box", 33},
          guiBool{"gui.addFlyPage", false, "Show fly page", 34},
          guiBool{"gui.addTlgPage", true, "Show telegrams page", 35},
          guiBool{"gui.addBSStatPage", true, "Show BS status page", 36},
          guiBool{"gui.showMProfileTab", true, "Show meteoprofile tab", 38},
          guiBool{"gui.showWindTab", true, "Show wind tab", 39},
          guiBool{"gui.showTranscvr", false, "Show transceiver controls on tuner panel", 40}})
        declare(set)
            ->setPage(gui)
            .setKey(b.key)
            .setValueType(dvtBool)
            .setDefaultBool(b.value)
            .setCaption(b.caption)
            .setOrder(b.order)
            .setFlags(needsRestart);
    declare(set)
        ->setPage(gui)
        .setKey("gui.timepanel")
        .setValueType(dvtInteger)
        .setDefaultLLong(0)
        .setCaption("Show time panel")
        .setOrder(60)
        .setFlags(needsRestart)
        .addChoice("0", "<do not show>")
        .addChoice("1", "On tuner panel")
        .addChoice("2", "Above notify panel")
        .addChoice("3", "Below notify panel");

    // With user logon the logon writes the operator id; the state is taken once.
    const uint8_t logonReadOnly = sources.userLogonEnabled ? 1 : 0;
    declare(set)
        ->setPage("Users")
        .setGroup("Users authentication")
        .setKey("uac.button")
        .setValueType(dvtButton)
        .setCaption("Edit users list...");
    declare(set)
        ->setPage("Users")
        .setGroup("Users authentication")
        .setKey("uac.en.try")
        .setValueType(dvtBool)
        .setDefaultBool(false)
        .setCaption("Enable user logon on app startup");
    declare(set)
        ->setPage("Users")
        .setGroup("Operator")
        .setKey("operator.id")
        .setValueType(dvtString)
        .setDefaultString("---")
        .setCaption("Operator id")
        .setFlags(0)
        .setMaxLength(4)
        .setDisplayMode(logonReadOnly);

    auto timeZone = declare(set);
    timeZone->setPage("Formats")
        .setKey("tables-time-zone")
        .setValueType(dvtInteger)
        .setDefaultLLong(0)
        .setCaption("Telegramms and tables timezone")
        .setDisplayMode(logonReadOnly);
    for (int hours = 0; hours <= 13; ++hours)
        timeZone->addChoice(std::to_string(hours * 10), "UTC+" + std::to_string(hours));
    auto coderChoices = [this](kvOptions::kvOptionDescriptor::choices_t& choices) {
        choices.clear();
        for (const auto& coder : enc::encoding_t::coders())
            choices.emplace_back(
                coder->name(enc::encoding_t::id),
                translate(coder->name(enc::encoding_t::title), coder->name(enc::encoding_t::titleContext)));
    };
    declare(set)
        ->setPage("Formats")
        .setKey("enc.archenc")
        .setValueType(dvtString)
        .setDefaultString("utf8")
        .setCaption("Text tables/telegramms encoding for saving in archive")
        .setOrder(20)
        .setChoicesBuilder(coderChoices);
    declare(set)
        ->setPage("Formats")
        .setKey("enc.expenc")
        .setValueType(dvtString)
        .setDefaultString("utf8")
        .setCaption("Text tables/telegramms encoding for exporting")
        .setOrder(20)
        .setChoicesBuilder(coderChoices);

    // What one script state may take: a script that asks for more fails
    // with "not enough memory" and the station keeps its own.
    declare(set)
        ->setPage("Formats")
        .setKey("script.memory")
        .setValueType(dvtInteger)
        .setDefaultLLong(int64_t(defaultScriptMemoryLimitMb))
        .setCaption("Memory of one script run")
        .setUnits("MB")
        .setOrder(30)
        .addChoice("64", "64 MB")
        .addChoice("128", "128 MB")
        .addChoice("256", "256 MB")
        .addChoice("512", "512 MB")
        .addChoice("1024", "1024 MB");

    // What one script run may write to files: a file is not memory, but a
    // script writing without end fills the disk.
    declare(set)
        ->setPage("Formats")
        .setKey("script.output")
        .setValueType(dvtInteger)
        .setDefaultLLong(int64_t(defaultScriptOutputLimitMb))
        .setCaption("File output of one script run")
        .setUnits("MB")
        .setOrder(31)
        .addChoice("256", "256 MB")
        .addChoice("1024", "1024 MB")
        .addChoice("4096", "4096 MB")
        .addChoice("16384", "16384 MB");

    // What one script run's lines (print, warn, its standard streams, its
    // commands' output) may put into the log: past it they are dropped and
    // counted, so that a chatty script cannot crowd out the program's lines.
    declare(set)
        ->setPage("Formats")
        .setKey("script.logOutput")
        .setValueType(dvtInteger)
        .setDefaultLLong(int64_t(defaultScriptLogOutputLimitMb))
        .setCaption("Log output of one script run")
        .setUnits("MB")
        .setOrder(32)
        .addChoice("1", "1 MB")
        .addChoice("4", "4 MB")
        .addChoice("16", "16 MB")
        .addChoice("64", "64 MB");

    // Each log file of a run goes on in a new one at this size (the log), or
    // stops taking lines and counts the ones it drops (its standard output
    // and error). Read at the start, within 1 MB to 10 GB.
    declare(set)
        ->setPage("Logs")
        .setKey("logs.fileLimit")
        .setValueType(dvtInteger)
        .setDefaultLLong(int64_t(kvLog::defaultLogFileLimitMb))
        .setCaption("Largest size of one log file")
        .setUnits("MB")
        .setOrder(10)
        .setFlags(needsRestart)
        .addChoice("64", "64 MB")
        .addChoice("100", "100 MB")
        .addChoice("256", "256 MB")
        .addChoice("1024", "1024 MB");

    // What the program's log folder holds as a whole: the cleaner removes the
    // oldest files past it, at the start and whenever the log goes on in a
    // new file.
    declare(set)
        ->setPage("Logs")
        .setKey("logs.folderLimit")
        .setValueType(dvtInteger)
        .setDefaultLLong(logsCleanerAppComp::defaultProgramLogsMb)
        .setCaption("Largest size of the log folder")
        .setUnits("MB")
        .setOrder(11)
        .setFlags(needsRestart)
        .addChoice("512", "512 MB")
        .addChoice("1024", "1024 MB")
        .addChoice("4096", "4096 MB")
        .addChoice("8192", "8192 MB");

    for (const auto& format : sources.formats)
        buildFormatConfigurationsTable(format, nullptr);
}

void kvAppConfiguration::buildFormatConfigurationsTable(const formatInfo_t& format, void* userData) {
    // Called by the constructor with the write lock held, and later by the
    // formats registry without it; the application set pointer never changes
    // after construction, so it is read without the lock here.
    const auto set = applicationDescriptors_;
    if (!set)
        return;
    auto d = set->createDescriptor(application_, true, true);
    if (!d)
        return;
    d->setKeyPrefix("app.")
        .setUserData(userData)
        .setPage("Formats/" + format.name)
        .setKey("fmtc." + format.id + ".table")
        .setValueType(dvtTable)
        .setOrder(0)
        .setOwnerClass(format.className)
        .setOwner(kvOptions::ownerApplication, appId_)
        .setCaption("Format configuration")
        .setAccessMask(63);
    if (auto factory = copyHook(formatTableFactory_))
        d->setTableHandler(factory(d, set, format.id));
    set->add(d);
}

} // namespace kvApp
