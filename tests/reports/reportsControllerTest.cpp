// The reports controller and its sequences kept in step with the option
// tables, the type registries and the periodic worker.
#include "reportsTestSupport.h"

#include "meteoSessions/soundingSource.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/steps/stepAddData.h"
#include "reports/triggers/triggerCustom.h"

#include <gtest/gtest.h>

#include <algorithm>

using reportsTest::elementRow_t;

namespace {

class reportsController : public reportsTest::reportsApp {};

TEST_F(reportsController, RegistriesListTheTypesInOrderAndMatchIdsExactly) {
    makeReportsApp();
    std::vector<std::string> steps, triggers;
    for (const auto* entry : reports().stepsFactory().types())
        steps.push_back(entry->typeId);
    for (const auto* entry : reports().triggersFactory().types())
        triggers.push_back(entry->typeId);
    EXPECT_EQ(steps, (std::vector<std::string>{"addTgtP", "addEmail", "addData", "cmplTgt"}));
    EXPECT_EQ(triggers, (std::vector<std::string>{"trgOnHeRchd", "trgPeriodic", "trgOnEvt", "trgCust"}));

    makeSequence("S1", "Report one", {});
    auto sequence = reports().sequenceByUid("S1");
    ASSERT_TRUE(sequence);
    const auto& registry = reports().stepsFactory();
    EXPECT_TRUE(std::dynamic_pointer_cast<reports::stepAddData>(registry.create("addData", "e1", *sequence)));
    for (const char* id : {"adddata", "addData ", ""})
        EXPECT_FALSE(registry.create(id, "e1", *sequence)) << id;
    EXPECT_EQ(registry.typeTitle("").text, "");
    EXPECT_EQ(registry.typeTitle("cmplTgt").text, "Complete target");
}

// The data step's format configurations: the unnamed default one in the operator's language, a
// stored name as written.
TEST_F(reportsController, TheDataStepNamesTheDefaultConfigurationInTheOperatorsLanguage) {
    auto& app = makeReportsApp();
    app.setTranslator([](const dt::trString& text) {
        return text.context.empty() ? text.text : "<" + text.context + ">" + text.text;
    });
    makeSequence("S1", "Report one", {});
    auto sequence = reports().sequenceByUid("S1");
    ASSERT_TRUE(sequence);
    auto step = reports().stepsFactory().create("addData", "e1", *sequence);
    ASSERT_TRUE(step);
    auto descriptors = step->configs();
    ASSERT_TRUE(descriptors);
    const auto config = descriptors->findByShortKey(reports::stepAddData::configKey);
    ASSERT_TRUE(config);
    step->options()->setString(reports::stepAddData::formatKey, "test.abc", false);
    const auto captionOf = [config](const std::string& wanted) {
        config->rebuildChoices();
        for (size_t i = 0; i < config->choicesCount(); ++i) {
            std::string value, caption, context;
            config->getChoice(i, value, caption, context);
            if (value == wanted)
                return caption;
        }
        return std::string("(no choice)");
    };
    EXPECT_EQ(captionOf("default"), "<formats::formatConfigurations>default");
    options()->setString("fmtc.test.abc.default.name", "Main", false);
    EXPECT_EQ(captionOf("default"), "Main");
}

TEST_F(reportsController, RowsMakeSequencesAndDeletedRowsTakeTheirOptions) {
    makeReportsApp();
    options()->setString("repSequences.A.keep", "a", false);
    options()->setString("repSequences.Ax.keep", "ax", false);
    setSequenceRows({{"A", "First"}, {"B", "Second"}, {"A", "Twin"}, {"", "Empty"}});
    EXPECT_EQ(reports().sequencesCount(), 4);
    auto a = reports().sequenceByRow(0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, reports().sequenceByRow(2)) << "two rows with one uid share one object";
    EXPECT_FALSE(reports().sequenceByRow(3));
    EXPECT_EQ(reports().sequenceDescription("B"), "Second");
    EXPECT_EQ(reports().sequenceDescription("none"), "<report>");
    EXPECT_EQ(options()->getString("repSequences.A.seq.name", std::string()), "First");

    // The configuration page deletes row 0: the check erases the sequence with its options.
    reports().table()->removeRow(0);
    EXPECT_FALSE(options()->getString("repSequences.A.keep", std::string()) == "a");
    EXPECT_EQ(options()->getString("repSequences.Ax.keep", std::string()), "ax");

    // A row whose uid cell is missing cannot be deleted.
    options()->remove("repSequences.cv.0.seqUid");
    const int rows = reports().sequencesCount();
    reports().table()->removeRow(0);
    EXPECT_EQ(reports().sequencesCount(), rows);
}

TEST_F(reportsController, SequenceByUidTakesABareUidOrAnOptionKey) {
    makeReportsApp();
    setSequenceRows({{"Q1", "One"}, {"Q2", "Two"}});
    const struct {
        const char* key;
        const char* uid; // empty: none found
    } cases[] = {
        {"Q1", "Q1"},
        {"Q2", "Q2"},
        {"repSequences.Q2.steps.e1.fmtId", "Q2"},
        {"x.Q1.", "Q1"},
        {"repSequences.Q1", ""},
        {"Q3", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto found = reports().sequenceByUid(c.key);
        EXPECT_EQ(found ? found->uid() : std::string(), c.uid) << c.key;
    }
}

TEST_F(reportsController, StepsFollowTheirTableAndErasedElementsTakeTheirOptions) {
    makeReportsApp();
    makeSequence("S", "Seq",
                 {{"e1", "addData", "data"}, {"e2", "addTgtP", "folder"}, {"e3", "nope", "unknown"}});
    auto sequence = reports().sequenceByUid("S");
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->stepByRow(0));
    EXPECT_TRUE(sequence->stepByRow(1));
    EXPECT_FALSE(sequence->stepByRow(2)) << "an unknown type makes no object";
    EXPECT_EQ(options()->getString(elementKey("S", "e1", "step.name"), std::string()), "data");
    EXPECT_EQ(options()->getString(elementKey("S", "e1", "fmtId"), std::string()), "-");
    EXPECT_EQ(options()->getString(elementKey("S", "e1", "encoding"), std::string()), "utf8");
    EXPECT_EQ(options()->getString(elementKey("S", "e2", "Target path"), std::string()), "-");
    // An invalid run (a row without a step object) starts nothing.
    EXPECT_FALSE(reports().executeManual("S", meteoSession::sourceOfSession(session())));

    auto first = sequence->stepByUid("e1");
    setElementRows("S", true, {{"e2", "addTgtP", "folder"}, {"e1", "addTgtP", "type changed"}});
    EXPECT_EQ(sequence->stepByUid("e1"), first) << "an existing row keeps its object";
    EXPECT_EQ(sequence->stepByRow(1), first) << "rows in their new order";
    options()->setLLong("repSequences.S.repSequenceElements.rows", 1);
    sequence->resyncSteps(-1);
    EXPECT_FALSE(sequence->stepByUid("e1"));
    EXPECT_EQ(options()->getString(elementKey("S", "e1", "fmtId"), std::string("gone")), "gone");
}

TEST_F(reportsController, ResyncAfterTheShutDownBeganEmptiesTheLists) {
    makeReportsApp();
    makeSequence("S", "Seq", {{"e1", "addData", "data"}});
    ASSERT_TRUE(reports().sequenceByUid("S"));
    ASSERT_TRUE(app_->getTaskControl()->waitFullStop());
    reports().resyncSequences(-1);
    EXPECT_FALSE(reports().sequenceByUid("S"));
    EXPECT_EQ(options()->getString(elementKey("S", "e1", "fmtId"), std::string()), "-") << "options stay";
}

TEST_F(reportsController, WorkerWaitsTheShorterOfThreeSecondsAndThePeriodicAnswer) {
    makeReportsApp();
    std::atomic<uint64_t> now{1000};
    reports().setTickSource([&] { return now.load(); });
    options()->setDouble(elementKey("P", "t1", "period"), 2.0, false);
    options()->setBool(elementKey("P", "t1", "onthefly"), true, false);
    setElementRows("P", false, {{"t1", "trgPeriodic", "every 2 s"}});
    makeSequence("P", "Periodic", {{"e1", "addData", "data"}});
    app_->run();
    const uint64_t polls = reports().workerPolls();
    ASSERT_TRUE(kvTest::waitUntil([&] { return reports().workerPolls() > polls + 1; }, 20));
    EXPECT_EQ(reports().lastWorkerDelay(), 2000u);
    setSequenceRows({});
    ASSERT_TRUE(kvTest::waitUntil([&] { return reports().lastWorkerDelay() == 3000u; }, 20));
}

} // namespace

namespace {

// The option keys of the reports, the sequence uid written as "<uid>", sorted.
std::vector<std::string> reportKeys(kvOptions::kvOptionsHolder& holder, const std::string& uid) {
    std::vector<std::string> keys;
    for (std::string key : holder.keys()) {
        if (key.rfind("repSequences", 0) != 0)
            continue;
        if (const size_t at = key.find(uid); !uid.empty() && at != std::string::npos)
            key.replace(at, uid.size(), "<uid>");
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(reportsController, KeysAfterCreateRenameAndDeleteAreTheDeclaredOnesAndSurviveTheFile) {
    makeReportsApp();
    // The configuration page appends a row and asks for its uid.
    options()->setString("repSequences.cv.0.seqUid", "", false);
    options()->setString("repSequences.cv.0.seqDescr", "New report", false);
    options()->setLLong("repSequences.rows", 1);
    const std::string uid = reports().createSequence(0);
    ASSERT_FALSE(uid.empty());
    ASSERT_TRUE(reports().sequenceByUid(uid));
    EXPECT_EQ(options()->getString("repSequences." + uid + ".seq.name", std::string()), "New report");

    // Renamed on the sequence's page: the table follows.
    auto name = reports().sequenceConfigs(uid)->findByShortKey("seq.name");
    ASSERT_TRUE(name);
    reports().sequenceByUid(uid)->options()->setString("seq.name", "Morning TEMP", false);
    name->runChangeHook();
    EXPECT_EQ(reports().sequenceDescription(uid), "Morning TEMP");

    const std::vector<std::string> created{
        "repSequences.<uid>.autoModeNotify",
        "repSequences.<uid>.seq.arch",
        "repSequences.<uid>.seq.locksp",
        "repSequences.<uid>.seq.name",
        "repSequences.<uid>.seq.preliminary",
        "repSequences.<uid>.seq.rmextra",
        "repSequences.cv.0.seqDescr",
        "repSequences.cv.0.seqUid",
        "repSequences.rows",
    };
    EXPECT_EQ(reportKeys(*options(), uid), created);

    ASSERT_TRUE(app_->saveConfiguration());
    kvOptions::kvOptionsHolder saved("app");
    ASSERT_TRUE(saved.loadFromFile(app_->makeConfigurationPath(false)));
    EXPECT_EQ(reportKeys(saved, uid), created);
    EXPECT_EQ(saved.getString("repSequences.cv.0.seqDescr", std::string()), "Morning TEMP");

    reports().table()->removeRow(0);
    EXPECT_FALSE(reports().sequenceByUid(uid));
    EXPECT_EQ(reportKeys(*options(), uid), (std::vector<std::string>{"repSequences.rows"}));
}

} // namespace
