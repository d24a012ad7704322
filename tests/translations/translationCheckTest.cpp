// Every text the window shows has a finished Russian translation: the GUI's
// tr() texts as lupdate finds them, and the core's texts as the running
// program holds them. A failure names each text with its context.
#include "coreTexts.h"
#include "translationCatalogue.h"

#include "appCore/appEventQueue.h"
#include "appCore/configurationFile.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "archive/archiveHost.h"
#include "audio/audioController.h"
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "logControl/logGroup.h"
#include "logControl/logGroupTitles.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsHost.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "mailSender/mailErrors.h"
#include "mailSender/mailOutcomeText.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryColumns.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "programStart/programStart.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/typeRegistries.h"
#include "support/argumentList.h"
#include "support/collectingOutput.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"
#include "support/workingFolder.h"
#include "utilities/flyCompletionCode.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvTest::sourceText_t;

const QString russianCatalogue = QStringLiteral(KV_SOURCE_DIR "/gui/guiUtils/translations/kvgui_ru.ts");

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

// The check's own cases: which catalogue entries count as translated.
TEST(translationCheck, FindsTextsWithoutAFinishedTranslation) {
    const QByteArray catalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ctx</name>
    <message><source>Translated</source><translation>Переведено</translation></message>
    <message><source>Unfinished</source><translation type="unfinished">Почти</translation></message>
    <message><source>Old</source><translation type="vanished">Старое</translation></message>
    <message><source>Gone</source><translation type="obsolete">Ушло</translation></message>
    <message><source>Empty</source><translation></translation></message>
    <message numerus="yes"><source>%n rows</source><translation><numerusform>%n строка</numerusform><numerusform>%n строки</numerusform><numerusform>%n строк</numerusform></translation></message>
    <message numerus="yes"><source>%n files</source><translation><numerusform>%n файл</numerusform><numerusform></numerusform><numerusform>%n файлов</numerusform></translation></message>
</context>
<context>
    <name>other</name>
    <message><source>Elsewhere</source><translation>В другом месте</translation></message>
</context>
</TS>
)";
    kvTest::catalogue_t entries;
    QString error;
    ASSERT_TRUE(kvTest::parseCatalogue(catalogue, entries, error)) << error.toStdString();

    struct case_t {
        sourceText_t source;
        const char* why; // null: translated
    };
    const case_t cases[] = {
        {{"ctx", "Translated"}, nullptr},
        {{"ctx", "Unfinished"}, "unfinished"},
        {{"ctx", "Old"}, "obsolete entry"},
        {{"ctx", "Gone"}, "obsolete entry"},
        {{"ctx", "Empty"}, "empty translation"},
        {{"ctx", "%n rows"}, nullptr},
        {{"ctx", "%n files"}, "empty translation"},
        {{"ctx", "Missing"}, "not in the catalogue"},
        // The same text in another context is another entry.
        {{"ctx", "Elsewhere"}, "not in the catalogue"},
        {{"other", "Elsewhere"}, nullptr},
    };
    for (const case_t& c : cases) {
        const auto lines = kvTest::untranslatedTexts({c.source}, entries);
        const std::string expected = c.why ? c.source.context + " | " + c.source.text + " | " + c.why : "";
        EXPECT_EQ(lines.empty() ? "" : lines.front(), expected) << c.source.text;
    }
}

TEST(translationCheck, RefusesATextThatIsNoCatalogue) {
    kvTest::catalogue_t entries;
    QString error;
    EXPECT_FALSE(kvTest::parseCatalogue("<html><body/></html>", entries, error));
    EXPECT_FALSE(kvTest::parseCatalogue("<TS><context><name>x</name><message>", entries, error));
}

// The texts lupdate collects from the given folders into a new catalogue.
// For the core only the KV_TRANSLATE_NOOP and KV_TR marks count: its own tr() helpers
// translate file contents, not the window's texts.
// The whole tree takes both: every tr() text and every mark.
enum class collect_t { guiTexts, coreMarks, wholeTree };

std::set<sourceText_t> collectedTexts(const QStringList& folders, collect_t what) {
    kvTest::tempDir folder("kvTrCheck");
    const QString sources = QString::fromStdString((folder.path() / "sources.ts").string());
    QStringList arguments = {"-silent", "-locations", "none"};
    if (what == collect_t::coreMarks)
        arguments << "-tr-function-alias"
                  << "tr=kvNoTr,translate=kvNoTranslate,qsTr=kvNoQsTr,QT_TR_NOOP=kvNoTrNoop,"
                     "QT_TRANSLATE_NOOP=KV_TRANSLATE_NOOP,QT_TRANSLATE_NOOP+=KV_TR";
    else if (what == collect_t::wholeTree)
        arguments << "-tr-function-alias" << KV_LUPDATE_MARKS;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(KV_LUPDATE, arguments + folders + QStringList{"-ts", sources});
    std::set<sourceText_t> texts;
    EXPECT_TRUE(lupdate.waitForFinished(60000)) << lupdate.errorString().toStdString();
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();
    kvTest::catalogue_t found;
    QString error;
    EXPECT_TRUE(kvTest::readCatalogue(sources, found, error)) << error.toStdString();
    for (const auto& [text, state] : found)
        texts.insert(text);
    return texts;
}

void expectRussianForEach(const std::set<sourceText_t>& texts, const char* what) {
    kvTest::catalogue_t russian;
    QString error;
    ASSERT_TRUE(kvTest::readCatalogue(russianCatalogue, russian, error)) << error.toStdString();
    const auto missing = kvTest::untranslatedTexts(texts, russian);
    EXPECT_TRUE(missing.empty()) << missing.size() << " " << what << " without a Russian translation:\n"
                                 << joined(missing);
}

// The core's collection finds its marks, in their own context, and nothing else.
TEST(translationCheck, CollectsTheCoresMarksOnly) {
    kvTest::tempDir folder("kvTrMarks");
    {
        std::ofstream source(folder.path() / "marked.cpp");
        source << "namespace demo {\n"
                  "class shown {\n"
                  "    const char* tr(const char* t);\n"
                  "    void f() {\n"
                  "        note(KV_TRANSLATE_NOOP(\"demo::shown\", \"Marked text\"));\n"
                  "        title(KV_TR(\"demo::title\", \"Marked title\"));\n"
                  "        file(tr(\"File contents\"));\n"
                  "        other(translate(\"ctx\", \"Other\"));\n"
                  "    }\n"
                  "};\n"
                  "}\n";
    }
    const auto texts = collectedTexts({QString::fromStdString(folder.string())}, collect_t::coreMarks);
    EXPECT_EQ(texts,
              (std::set<sourceText_t>{{"demo::shown", "Marked text"}, {"demo::title", "Marked title"}}));
}

// The tr() texts of the GUI and the texts it translates through tables and helpers.
TEST(translationCheck, EveryGuiTextHasARussianTranslation) {
    const auto texts = collectedTexts({KV_SOURCE_DIR "/gui"}, collect_t::guiTexts);
    ASSERT_GT(texts.size(), 500u);
    expectRussianForEach(texts, "GUI texts");
}

// The core's marked texts: notifications, start texts, task names (those
// named through constants too), status items.
TEST(translationCheck, EveryMarkedCoreTextHasARussianTranslation) {
    QStringList folders;
    for (const char* name :
         {"appCore", "application", "archive", "audio", "components", "comPort", "debugging", "decoders",
          "extControllerApiV1", "extensions", "formats", "hardware", "hwLocatorTesseline",
          "locatorControlProtocol", "luaFileFormat", "luascript", "mailSender", "meteoSessions", "options",
          "platform", "programStart", "reports", "utilities"})
        folders << QStringLiteral(KV_SOURCE_DIR "/") + name;
    const auto texts = collectedTexts(folders, collect_t::coreMarks);
    ASSERT_GT(texts.size(), 100u);
    expectRussianForEach(texts, "marked core texts");
}

// Every text lupdate finds anywhere in the program's sources, in the context
// lupdate files it under: a helper named tr in the core, or a class whose
// tr() looks its texts up under another class's name, shows here. The folders
// are the ones the `lupdate` target reads.
TEST(translationCheck, EveryTextOfTheWholeTreeHasARussianTranslation) {
    const QStringList folders = QStringLiteral(KV_LUPDATE_FOLDERS).split('|');
    ASSERT_TRUE(folders.contains(QStringLiteral(KV_SOURCE_DIR "/formats")));
    ASSERT_TRUE(folders.contains(QStringLiteral(KV_SOURCE_DIR "/gui")));
    ASSERT_TRUE(folders.contains(QStringLiteral(KV_SOURCE_DIR "/tools")));
    ASSERT_FALSE(folders.contains(QStringLiteral(KV_SOURCE_DIR "/tests")));
    const auto texts = collectedTexts(folders, collect_t::wholeTree);
    ASSERT_GT(texts.size(), 900u);
    expectRussianForEach(texts, "texts of the whole tree");
}

// The running station: two sessions (as many as its options allow), a
// hardware set, the audio page, one component of every type and a report
// sequence with one step and one trigger of every type.
class translationCoreTexts : public ::testing::Test {
protected:
    static constexpr const char* appId = "trCheck";
    static constexpr const char* componentDescription = "component of the check";

    void TearDown() override { app_.reset(); }

    void start() {
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setLLong("app.meteosessions", 2);
            holder.setLLong("app.hardwares", 1);
            ASSERT_TRUE(kvApp::saveConfiguration(&holder, appId));
        }
        auto options = programStart::stationStartOptions(&hosts_, &services_);
        // The audio page as the program declares it, on an output of the test's own.
        options.audioFactory = [this](kvApp::kvApplication& app) {
            return std::make_shared<audio::audioController>(app, audioOutput_);
        };
        auto programComponents = options.componentsFactory;
        options.componentsFactory = [this, programComponents](kvApp::kvApplication& app) {
            auto made = programComponents(app);
            controller_ = std::dynamic_pointer_cast<comps::componentsController>(made);
            return made;
        };
        options.endWithoutSessions = false;
        app_ = std::make_unique<kvApp::kvApplication>(appId, args_.argc(), args_.argv(), "run-1", options);
        app_->run();
        auto controller = controller_.lock();
        ASSERT_TRUE(controller);
        auto appOptions = app_->getOptions();
        comps::componentFactory& factory = *controller->getFactory();
        for (size_t i = 0; i < factory.count(); ++i) {
            const std::string row = "appComps.cv." + std::to_string(i) + ".";
            appOptions->setString(row + "compTypeId", factory.describeByIndex(i).typeId, false);
            appOptions->setString(row + "compUid", "C" + std::to_string(i), false);
            appOptions->setString(row + "compDescr", componentDescription, false);
        }
        appOptions->setLLong("appComps.rows", static_cast<int64_t>(factory.count()));
        controller->resyncComponents();
        ASSERT_NO_FATAL_FAILURE(addReportSequence());
    }

    // The sequence's rows as its option pages write them.
    void addReportSequence() {
        auto reports = services_.reports ? services_.reports->controller() : nullptr;
        ASSERT_TRUE(reports);
        auto appOptions = app_->getOptions();
        appOptions->setString("repSequences.cv.0.seqUid", "", false);
        appOptions->setString("repSequences.cv.0.seqDescr", "report of the check", false);
        appOptions->setLLong("repSequences.rows", 1);
        sequenceUid_ = reports->createSequence(0);
        ASSERT_FALSE(sequenceUid_.empty());
        auto sequence = reports->sequenceByUid(sequenceUid_);
        ASSERT_TRUE(sequence);
        const auto writeRows = [&](const char* table, const char* uidColumn, const char* typeColumn,
                                   const std::vector<std::string>& types, const char* uidPrefix) {
            const std::string prefix =
                reports::reportsController::sequenceOptionsPrefix(sequenceUid_) + "." + table + ".";
            for (size_t i = 0; i < types.size(); ++i) {
                const std::string row = prefix + "cv." + std::to_string(i) + ".";
                appOptions->setString(row + uidColumn, uidPrefix + std::to_string(i), false);
                appOptions->setString(row + typeColumn, types[i], false);
            }
            appOptions->setLLong(prefix + "rows", static_cast<int64_t>(types.size()));
        };
        for (const auto* type : reports->stepsFactory().types())
            stepTypes_.push_back(type->typeId);
        for (const auto* type : reports->triggersFactory().types())
            triggerTypes_.push_back(type->typeId);
        writeRows(reports::reportSequence::stepsKey, reports::reportSequence::stepUidColumn,
                  reports::reportSequence::stepTypeColumn, stepTypes_, "S");
        writeRows(reports::reportSequence::triggersKey, reports::reportSequence::triggerUidColumn,
                  reports::reportSequence::triggerTypeColumn, triggerTypes_, "T");
        sequence->resyncSteps(-1);
        sequence->resyncTriggers(-1);
        ASSERT_EQ(sequence->stepsCount(), static_cast<int>(stepTypes_.size()));
        ASSERT_EQ(sequence->triggersCount(), static_cast<int>(triggerTypes_.size()));
    }

    kvTest::workingFolder folder_{"kvTrCheck"};
    kvTest::argumentList args_;
    archive::stationHosts_t hosts_;
    programStart::stationServices_t services_;
    std::shared_ptr<kvTest::collectingOutput> audioOutput_ = std::make_shared<kvTest::collectingOutput>(
        std::vector<kvTest::collectingOutput::device_t>{{"Speakers", 8, 2}}, 0);
    std::string sequenceUid_;
    std::vector<std::string> stepTypes_, triggerTypes_;
    std::weak_ptr<comps::componentsController> controller_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

TEST_F(translationCoreTexts, EveryCoreTextHasARussianTranslation) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::set<sourceText_t> texts;

    // The station's own names: the sets' owners and titles, the components' descriptions.
    auto configuration = app_->getConfiguration();
    std::vector<std::shared_ptr<kvOptions::kvOptDescriptors>> sets;
    std::set<std::string> dataTexts = {componentDescription};
    for (int kind : {kvOptions::ownerApplication, kvOptions::ownerMeteoSession, kvOptions::ownerHardware})
        for (size_t i = 0; i < configuration->getConfigurationsCount(kind); ++i)
            if (auto set = configuration->getDescriptorsByIndex(i, kind)) {
                sets.push_back(set);
                if (kind != kvOptions::ownerApplication) {
                    dataTexts.insert(set->ownerId());
                    dataTexts.insert(set->title().text);
                }
            }
    auto controller = controller_.lock();
    comps::componentFactory& factory = *controller->getFactory();
    for (size_t i = 0; i < factory.count(); ++i) {
        const comps::componentDescription description = factory.describeByIndex(i);
        kvTest::addText(description.title.context, description.title.text, texts);
        if (auto set = controller->getComponentDescriptors("C" + std::to_string(i)))
            sets.push_back(set);
    }
    // The report sequence's pages and those of each of its steps and triggers.
    auto reports = services_.reports->controller();
    ASSERT_TRUE(reports);
    dataTexts.insert("report of the check");
    sets.push_back(reports->sequenceConfigs(sequenceUid_));
    for (size_t i = 0; i < stepTypes_.size(); ++i)
        sets.push_back(reports->stepConfigs(sequenceUid_, "S" + std::to_string(i)));
    for (size_t i = 0; i < triggerTypes_.size(); ++i)
        sets.push_back(reports->triggerConfigs(sequenceUid_, "T" + std::to_string(i)));
    for (const auto& set : sets) {
        ASSERT_TRUE(set);
        kvTest::addDescriptorSetTexts(*set, dataTexts, texts);
    }
    // The tree shows a set without a title by its owner id.
    for (const auto& id : dataTexts)
        for (auto it = texts.begin(); it != texts.end();)
            it = it->text == id ? texts.erase(it) : std::next(it);

    auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    // Each format's name and the page of its configuration, as the format
    // table's editor opens it.
    for (size_t i = 0; i < formats->registry().count(); ++i) {
        const auto info = formats->registry().getInfoByIndex(i);
        kvTest::addText(info.className, info.name, texts);
        auto format = formats->registry().makeFormat(info.id);
        ASSERT_TRUE(format) << info.id;
        formats::fmtIOContext_t context(nullptr, nullptr, 1, format.get(), app_->formatIO(),
                                        formats->configurations()->getId(info.id, 0));
        if (auto set = format->makeConfigDescriptors(context.getConfigOptions()))
            kvTest::addDescriptorSetTexts(*set, dataTexts, texts);
    }

    for (int code = 0; code <= 30; ++code) {
        const dt::trString text =
            kvBaseTypes::flyCompletionCodeText(kvBaseTypes::flyCompletionCodeFromInt(code));
        kvTest::addText(text.context, text.text, texts);
    }
    // The mail sender's outcome texts: its own codes and every transfer code.
    std::vector<int32_t> outcomes = {mail::errInvalidSender, mail::errNoRecipients, mail::errInvalidRecipient,
                                     mail::errInvalidServer, mail::errCurlInternal, mail::errSenderStopped};
    for (int32_t code = 0; code < 100; ++code)
        outcomes.push_back(mail::transferErrorBase + code);
    for (int32_t outcome : outcomes) {
        const dt::trString text = mail::mailOutcomeText(outcome);
        kvTest::addText(text.context, text.text, texts);
    }
    // The session's states as the state button and label show them.
    for (size_t i = 0; i < app_->sessionsCount(); ++i)
        if (auto session = app_->getSession(i); session && session->getStateController()) {
            const auto& states = *session->getStateController();
            for (size_t s = 0; s < states.stateCount(); ++s) {
                const auto& state = states.stateByIndex(s);
                kvTest::addText(state.context, state.title, texts);
                kvTest::addText(state.context, state.actionText, texts);
            }
        }
    // Why a replay refuses its file.
    for (uint32_t code = 0; code < 20; ++code) {
        const dt::trString text = simulator::simulatorBase::errorTemplate(code);
        kvTest::addText(text.context, text.text, texts);
    }
    // The telemetry and local weather columns as the tables, charts and files name them.
    for (const auto& columns :
         {meteoSession::telemetryColumnDescriptions(), meteoSession::localWeatherColumnDescriptions()})
        for (const auto& column : columns)
            kvTest::addText(meteoSession::columnCaptionContext, column.caption, texts);
    // The running station's tasks by the names the task list shows; the
    // tasks of objects not running here are found by their marks.
    kvApp::taskControl* tasks = app_->getTaskControl();
    ASSERT_NE(tasks, nullptr);
    std::set<sourceText_t> taskNames;
    const auto listTaskNames = [&] {
        taskNames.clear();
        for (size_t i = 0; i < tasks->getTasksCount(); ++i)
            if (auto task = tasks->getTask(i))
                kvTest::addText(task->getName().context, task->getName().text, taskNames);
        return taskNames.count({kvApp::appEventsExecutor::ownerClass, kvApp::appEventsExecutor::taskName}) >
               0;
    };
    // Each worker names its task on its own thread once it starts.
    ASSERT_TRUE(kvTest::waitUntil(listTaskNames)) << "the event executor's task is listed";
    texts.insert(taskNames.begin(), taskNames.end());
    // The log groups' titles in the log configuration.
    for (const logGroup_t* group : logGroups().groups())
        kvTest::addText(kvLog::groupTitleContext, group->title(), texts);
    ASSERT_GT(texts.size(), 300u);

    kvTest::catalogue_t russian;
    QString error;
    ASSERT_TRUE(kvTest::readCatalogue(russianCatalogue, russian, error)) << error.toStdString();
    const auto missing = kvTest::untranslatedTexts(texts, russian);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << texts.size()
                                 << " core texts without a Russian translation:\n"
                                 << joined(missing);
}

} // namespace
