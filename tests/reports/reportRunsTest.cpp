// Runs of a sequence with the folder target: steps in row order, the data
// step's results, the files written, the run's notification.
#include "reportsTestSupport.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "formats/fmtIOContext.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "reports/reportContext.h"
#include "reports/targets/targetPath.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

using reportsTest::elementRow_t;

namespace {

// Fixture for runs of one stored sequence, "R". A test builds and starts the application, stores
// the steps with folderSequence, starts the run and waits for its end, then compares the
// notification text from finalText and the files found under out_. Expectations are read only
// after the wait, since the files and the text are the result of the finished run.
class reportRuns : public reportsTest::reportsApp {
protected:
    // The base set-up goes first because out_ is built from its dir_. The folder has to exist even
    // for runs that write nothing, as folderFiles iterates over it and would throw on a missing
    // directory.
    void SetUp() override {
        reportsApp::SetUp();
        out_ = dir_ / "out";
        std::filesystem::create_directories(out_);
    }

    // A sequence "R": a folder step over out_ and data steps of the formats, each with its file name.
    void folderSequence(const std::vector<std::pair<std::string, std::string>>& data,
                        const std::string& folderEncoding = "utf8", const std::string& folder = {}) {
        // The folder step is always the first row and the data steps follow it in the order given.
        std::vector<elementRow_t> steps{{"f", "addTgtP", "folder"}};
        std::vector<std::pair<std::string, std::string>> texts{
            {elementKey("R", "f", "Target path"), folder.empty() ? out_.string() : folder},
            {elementKey("R", "f", "encoding"), folderEncoding}};
        for (size_t i = 0; i < data.size(); ++i) {
            // The index makes both uid and caption: entry 0 becomes step "d0" with the caption
            // "data 0", which is the name the expected error texts quote.
            const std::string uid = "d" + std::to_string(i);
            steps.push_back({uid, "addData", "data " + std::to_string(i)});
            texts.push_back({elementKey("R", uid, "fmtId"), data[i].first});
            texts.push_back({elementKey("R", uid, "fnMask"), data[i].second});
        }
        makeSequence("R", "Folder report", steps, texts);
    }

    // Runs "R" by hand and waits for its end; the run's notification.
    std::shared_ptr<reports::reportContext> runManual() {
        // The first of the two flags is what differs from the automatic run in the last test,
        // which passes false there.
        auto run = reports().execute(reports::executionContext("R", meteoSession::sourceOfSession(session()),
                                                               session()->getTelemetryData(), true, true,
                                                               reports::confirmation_t{}));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The run is returned even when the wait fails.
        EXPECT_TRUE(waitRunsEnded());
        return run;
    }

    std::string finalText(const std::shared_ptr<reports::reportContext>& run) {
        if (!run || !run->notification())
            return "<none>";
        const auto element = run->notification();
        std::string text = element->getText().text;
        // Replaces the two characters of the first "%1" only; a text without the placeholder stays
        // as it is.
        if (const size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, element->getTextArg());
        return text;
    }

    // Bare names of the folder's direct entries, sorted because directory iteration has no
    // specified order.
    std::vector<std::string> folderFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A subfolder of dir_, so that a file escaping through ".." would land in dir_, where a test
    // can look for it.
    std::filesystem::path out_;
};

TEST_F(reportRuns, DataStepsWriteTheirFilesIntoTheFolderInRowOrder) {
    makeReportsApp();
    app_->run();
    // Two steps writing one name: the later row's file stays.
    folderSequence({{"test.abc", "a.txt"}, {"test.ru", "same.txt"}, {"test.abc", "same.txt"}});
    // The last two rows share "same.txt" but differ in format, so reading "ABC" there shows that
    // row 2 wrote after row 1.
    auto run = runManual();
    EXPECT_EQ(finalText(run), "Success");
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"a.txt", "same.txt"}));
    EXPECT_EQ(formatsTest::readFile(out_ / "a.txt"), "ABC");
    EXPECT_EQ(formatsTest::readFile(out_ / "same.txt"), "ABC");
}

TEST_F(reportRuns, FolderTargetRecodesTextButNotBinaryFormats) {
    makeReportsApp();
    app_->run();
    folderSequence({{"test.ru", "ru.txt"}, {"test.bin", "b.bin"}}, "koi8r");
    EXPECT_EQ(finalText(runManual()), "Success");
    const std::string utf8Path = (dir_ / "utf8.txt").string();
    formatsTest::writeFile(utf8Path, reportsTest::russianText);
    // The expected bytes come from the external iconv tool, independent of the conversion being
    // tested.
    const std::string koi8 = kvTest::runCommand("iconv -f UTF-8 -t KOI8-R '" + utf8Path + "'").output;
    // Stops here if the tool gave no output, since there would be nothing meaningful to compare
    // with.
    ASSERT_FALSE(koi8.empty());
    EXPECT_EQ(formatsTest::readFile(out_ / "ru.txt"), koi8);
    EXPECT_EQ(formatsTest::readFile(out_ / "b.bin"), reportsTest::binaryBytes);
}

TEST_F(reportRuns, NamesThatLeaveTheFolderAreKeptInsideIt) {
    makeReportsApp();
    app_->run();
    // Both kinds of slash turn into an underscore while dots stay: "../x" becomes ".._x" and "c\d"
    // becomes "c_d".
    folderSequence({{"test.abc", "../x"}, {"test.abc", "a/b"}, {"test.abc", "c\\d"}});
    EXPECT_EQ(finalText(runManual()), "Success");
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{".._x", "a_b", "c_d"}));
    // This is where "../x" would resolve to from out_.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
    // These three have no usable replacement and are refused instead of rewritten.
    for (const char* name : {"", ".", ".."}) {
        std::string safe;
        EXPECT_FALSE(reports::targetPath::safeFileName(name, safe)) << name;
    }
}

TEST_F(reportRuns, FailuresEndTheRunWithTheirCodesAndLeaveNoFile) {
    makeReportsApp();
    app_->run();
    // The expected texts show how the path is composed: folder, slash, file name. With an empty
    // name it therefore ends in "/", and with ".." in "/..". A bad folder is reported under the
    // step "folder", before "data 0" is named.
    const struct {
        std::string format;
        std::string fileName;
        std::string folder; // empty: the test's folder
        std::string text;
    } cases[] = {
        // Each names the step, and the file or folder with the target it went to.
        {"-", "f.txt", "", "Error executing report: data 0: Data format not correctly specified"},
        {"test.fail", "f.txt", "", "Error executing report: data 0: Failed to create data format"},
        {"test.abc", "", "",
         "Error executing report: data 0: Can not create file; file: " + out_.string() +
             "/; Failed to add data to target; target: folder"},
        {"test.abc", "..", "",
         "Error executing report: data 0: Can not create file; file: " + out_.string() +
             "/..; Failed to add data to target; target: folder"},
        {"test.abc", "f.txt", "no/such/folder",
         "Error executing report: folder: Invalid path; folder: no/such/folder/; Target initialization error"},
    };
    for (const auto& c : cases) {
        folderSequence({{c.format, c.fileName}}, "utf8", c.folder);
        EXPECT_EQ(finalText(runManual()), c.text) << c.format << " " << c.fileName;
        EXPECT_TRUE(folderFiles().empty()) << c.format << " " << c.fileName;
        // Clears the rows so that the next case stores "R" afresh.
        setSequenceRows({});
    }
    folderSequence({{"test.abc", "f.txt"}});
    // Set directly, because folderSequence would replace an empty folder with out_.
    options()->setString(elementKey("R", "f", "Target path"), "", false);
    EXPECT_EQ(finalText(runManual()), "Error executing report: folder: Path is not set; Target initialization error");
}

// Each part of a failed target's text is translated in its own context, as
// the window's language words it; the translator marks what it translated.
TEST_F(reportRuns, AFailedTargetIsReportedInTheOperatorsLanguage) {
    // Text without a context passes unchanged and the rest gets brackets, so each bracket pair in
    // the result marks one separately translated part.
    makeReportsApp().setTranslator(
        [](const dt::trString& text) { return text.context.empty() ? text.text : "[" + text.text + "]"; });
    app_->run();
    folderSequence({{"test.abc", "f.txt"}});
    options()->setString(elementKey("R", "f", "Target path"), "", false);
    const std::string text = finalText(runManual());
    const std::string last = "[Path is not set]; [Target initialization error]";
    // Only the tail is compared. The size check comes first because the subtraction is unsigned
    // and would wrap on a shorter text; being strict, it also requires something before the tail.
    EXPECT_TRUE(text.size() > last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0)
        << text;
}

TEST_F(reportRuns, DataLockAtTheStableEndAndArchivingComeBeforeTheSteps) {
    makeReportsApp();
    app_->run();
    folderSequence({{"test.abc", "f.txt"}});
    options()->setBool("repSequences.R.seq.locksp", true, false);
    options()->setBool("repSequences.R.seq.rmextra", true, false);
    auto table = session()->getTelemetryData();
    // Taken before the run: with zero-based indexes, the old count is also the index of the lock
    // the run adds.
    const size_t before = table->dataLocksCount(meteoSession::noLockHeld);
    EXPECT_EQ(finalText(runManual()), "Success");
    ASSERT_EQ(table->dataLocksCount(meteoSession::noLockHeld), before + 1);
    kvBaseTypes::dataLock_t lock;
    ASSERT_TRUE(table->getDataLock(before, lock, meteoSession::noLockHeld));
    EXPECT_EQ(lock.toIndex(), session()->getStableEndIndex());
    EXPECT_TRUE(lock.removeExtra());
    // The lock's comment is the title folderSequence gives the sequence.
    EXPECT_EQ(lock.comment(), "Folder report");
}

// The run reaches the session through its sounding source: with "archive
// first" the session's archive formats table is written out, without it not.
TEST_F(reportRuns, ArchiveFirstWritesTheSessionsArchiveFiles) {
    makeReportsApp();
    app_->run();
    folderSequence({{"test.abc", "f.txt"}});
    // The session's archive formats table, written while its options are its own.
    auto sessionOptions = session()->getOptions();
    // One table row, described by the keys with index 0. For "test.abc" the mask "first.%fmt.ext%"
    // yields "first.abc", the file looked for below.
    sessionOptions->setLLong("arch.rows", 1);
    sessionOptions->setString("arch.cv.0.fmtid", "test.abc", false);
    sessionOptions->setString("arch.cv.0.fmtcfg", "default", false);
    sessionOptions->setString("arch.cv.0.mask", "first.%fmt.ext%", false);
    forceState("flyup");
    const auto archived = archiveDir / "first.abc";
    // The pass without archiving must come first: a file left by the other pass would make its
    // absence check fail.
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "archive first" : "no archive first");
        options()->setBool("repSequences.R.seq.arch", first, false);
        EXPECT_EQ(finalText(runManual()), "Success");
        EXPECT_EQ(formatsTest::readFile(out_ / "f.txt"), "ABC");
        EXPECT_EQ(std::filesystem::exists(archived), first);
    }
    EXPECT_EQ(formatsTest::readFile(archived), "ABC");
}

TEST_F(reportRuns, StepsReadTheSoundingAndItsOptionsAsTheyWereAtTheStart) {
    makeReportsApp();
    app_->run();
    const std::string uid = session()->getUid();
    // The session's options read the table's attributes first once a flight links them.
    session()->attachOptionsSnapshot(session()->makeOptionsSnapshot(), meteoSession::noLockHeld);
    auto attributes = session()->getTelemetryData()->options();
    ASSERT_TRUE(attributes);
    // "report.attr" is set in both places with different values, so the output tells which one was
    // read; the attribute is expected to win.
    options()->setString(uid + ".report.word", "start", false);
    options()->setString(uid + ".report.attr", "under the attribute", false);
    attributes->setString("report.attr", "start attribute", false);
    // Writes the uid, the word, the attribute seen through the options and the attribute read
    // directly, separated by "|". A "-" would mean that a value was not found.
    addTestFormat("test.seen", 1, [](std::iostream& out, formats::fmtIOContext_t& context) {
        const auto& source = context.getSource();
        if (!source || !source->options() || !source->attributes())
            return false;
        out << source->uid() << '|' << source->options()->getString("report.word", std::string("-")) << '|'
            << source->options()->getString("report.attr", std::string("-")) << '|'
            << source->attributes()->getString("report.attr", std::string("-"));
        return !!out;
    });
    // The session goes on while the run writes.
    addTestFormat("test.change", 1, [this, uid, attributes](std::iostream& out, formats::fmtIOContext_t&) {
        options()->setString(uid + ".report.word", "changed", false);
        attributes->setString("report.attr", "changed attribute", false);
        return !!out.write("C", 1);
    });
    // The changing step sits between two identical readers, so any leak of live values into the
    // run would make "after.txt" differ from "before.txt".
    folderSequence({{"test.seen", "before.txt"}, {"test.change", "change.txt"}, {"test.seen", "after.txt"}});
    EXPECT_EQ(finalText(runManual()), "Success");
    const std::string atStart = uid + "|start|start attribute|start attribute";
    EXPECT_EQ(formatsTest::readFile(out_ / "before.txt"), atStart);
    EXPECT_EQ(formatsTest::readFile(out_ / "after.txt"), atStart);
    // Shows that the middle step really changed the live session, without which the equal files
    // would prove nothing.
    EXPECT_EQ(session()->getOptions()->getString("report.word", std::string()), "changed");
    EXPECT_EQ(session()->getOptions()->getString("report.attr", std::string()), "changed attribute");
}

TEST_F(reportRuns, AutomaticRunWithoutNotifyShowsNothing) {
    makeReportsApp();
    app_->run();
    // A failing format is used so that the run has an error it could have reported.
    folderSequence({{"test.fail", "f.txt"}});
    options()->setBool("repSequences.R.autoModeNotify", false, false);
    const size_t listed = app_->getNotifications()->count();
    auto run = reports().execute(reports::executionContext("R", meteoSession::sourceOfSession(session()),
                                                           session()->getTelemetryData(), false, true,
                                                           reports::confirmation_t{}));
    // Fatal, because run is dereferenced below.
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitRunsEnded());
    EXPECT_FALSE(run->notification());
    // Compared with the count from before the run, so notifications already listed don't matter.
    EXPECT_EQ(app_->getNotifications()->count(), listed);
}

} // namespace
