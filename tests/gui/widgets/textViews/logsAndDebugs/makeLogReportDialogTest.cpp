// The debug report as the operator makes it: the runs the searcher finds in
// the working folder, files picked by clicks, the configuration file and the
// problem description, the zip written by the exporter behind the dialog.
#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"

#include "application/notifications.h"
#include "debugging/logFilesSearcher.h"
#include "logDialogsTestSupport.h"
#include "support/dialogButtons.h"
#include "support/fileDialogs.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"
#include "support/zipEntries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

using logDialogsTest::processUntil;

// Two runs of the program: the newer one started 500 s after the older.
constexpr const char* olderRun = "140_1700000000000_5";
constexpr const char* newerRun = "141_1700000500000_6";

// A file of a run: its run id line, then the body.
std::string runFile(const std::string& runId, const std::string& body) {
    return "runId:" + runId + "x\r\n" + body;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class makeLogReportDialogTest : public logDialogsTest::logDialogsFixture {
protected:
    makeLogReportDialogTest() {
        // Long enough for the searcher's blocks, which look for the run id line well before their end.
        const std::string filler(300, '.');
        files_ = {{"zmLogs/logFile_old.log", runFile(olderRun, "older run's log " + filler)},
                  {"zmLogs/hw/flight.hwbl", runFile(olderRun, std::string(1500, 'h'))},
                  {"zmLogs/flight.zoro", runFile(olderRun, "sounding " + filler)},
                  {"zmLogs/logFile_new.log", runFile(newerRun, "newer run's log " + filler)},
                  {"zmLogs/notes.txt", "no run id here " + filler}};
        for (const auto& [path, bytes] : files_)
            writeFile(path, bytes);
        EXPECT_TRUE(app_->saveConfiguration());
    }

    void open(size_t files = 4) {
        dialog_ = std::make_unique<makeLogReportDialog>(*app_, nullptr);
        dialog_->show();
        ASSERT_TRUE(processUntil([&] { return fileItems().size() == files; })) << fileItems().size();
    }
    QTreeWidget& tree() { return *dialog_->findChild<QTreeWidget*>(); }
    std::vector<QTreeWidgetItem*> fileItems() {
        std::vector<QTreeWidgetItem*> items;
        for (int i = 0; i < tree().topLevelItemCount(); ++i)
            for (int j = 0; j < tree().topLevelItem(i)->childCount(); ++j)
                items.push_back(tree().topLevelItem(i)->child(j));
        return items;
    }
    QTreeWidgetItem* item(const QString& name) {
        for (QTreeWidgetItem* i : fileItems())
            if (i->text(0) == name)
                return i;
        return nullptr;
    }
    // A click on the row, as the operator toggles a file.
    void click(QTreeWidgetItem* row) {
        ASSERT_NE(row, nullptr);
        tree().scrollToItem(row);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualItemRect(row).center());
    }
    QStringList status() {
        QStringList texts;
        for (QLabel* label : dialog_->findChildren<QLabel*>())
            if (label->text().startsWith("Total "))
                texts << label->text();
        return texts;
    }
    QCheckBox& includeConfig() { return *dialog_->findChild<QCheckBox*>(); }
    // The listing emptied, as a search that found nothing leaves it.
    void clearListed() {
        tree().clear();
        dialog_->updateStatus();
    }

    // Export, answering the save dialog with the name (and a question, when one comes, with the answer).
    void exportAs(const QString& name, const QString& answer = QString()) {
        kvTest::modalWatcher watcher(true);
        watcher.expect([name](QWidget& w) {
            auto* files = qobject_cast<QFileDialog*>(&w);
            ASSERT_NE(files, nullptr) << w.metaObject()->className();
            EXPECT_EQ(files->windowTitle(), "Zip archive");
            EXPECT_EQ(files->nameFilters(), QStringList({"zip file (*.zip)"}));
            kvTest::chooseAndAcceptLater(*files, name);
        });
        // The file dialog asks of itself about a file that exists, the report dialog about the
        // name with ".zip" added.
        if (!answer.isEmpty())
            watcher.expect([answer](QWidget& box) {
                QAbstractButton* button = kvTest::buttonNamed(box, answer);
                if (auto* question = qobject_cast<QMessageBox*>(&box))
                    button = question->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No);
                if (button)
                    button->click();
                else
                    ADD_FAILURE() << "no button " << answer.toStdString() << " in "
                                  << box.metaObject()->className();
            });
        kvTest::buttonNamed(*dialog_, "Export")->click();
        EXPECT_TRUE(processUntil([&] { return watcher.allHandled(); }));
    }
    // The exporter's final word on the target: true for written, false for failed.
    bool reportOutcome(const fs::path& target, bool& written) {
        notifications::notifications& centre = *app_->getNotifications();
        return processUntil([&] {
            for (size_t i = 0; i < centre.count(); ++i) {
                const auto note = centre.getElement(i).lock();
                if (!note || note->getTextArg() != target.filename().string())
                    continue;
                const std::string text = note->getText().text;
                if (text == "Successfully writen: %1" || text == "Failure, file not written: %1") {
                    written = text == "Successfully writen: %1";
                    centre.remove(note);
                    return true;
                }
            }
            return false;
        });
    }
    std::map<std::string, kvTest::zipEntry> zipEntries(const fs::path& path) {
        std::vector<kvTest::zipEntry> entries;
        std::string comment;
        EXPECT_TRUE(kvTest::readZip(path, entries, comment)) << path;
        EXPECT_EQ(comment.substr(0, 9), "Kestrovin");
        std::map<std::string, kvTest::zipEntry> byName;
        for (auto& e : entries)
            byName[e.name] = e;
        return byName;
    }

    std::map<std::string, std::string> files_;
    std::unique_ptr<makeLogReportDialog> dialog_;
};

TEST_F(makeLogReportDialogTest, ListsTheFoundFilesByRunNewestFirst) {
    open();
    EXPECT_EQ(dialog_->windowTitle(), "Make log report...");
    EXPECT_EQ(dialog_->minimumSize(), QSize(1024, 600));
    ASSERT_EQ(tree().topLevelItemCount(), 2);
    QTreeWidgetItem* newer = tree().topLevelItem(0);
    QTreeWidgetItem* older = tree().topLevelItem(1);
    // Run start times in UTC: 14.11.2023 22:13:20 and 500 s later.
    EXPECT_EQ(newer->text(0), "SW run at 14.11.2023 22-21-40");
    EXPECT_EQ(older->text(0), "SW run at 14.11.2023 22-13-20");
    EXPECT_EQ(older->data(3, Qt::DisplayRole).toDateTime(), QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_TRUE(older->isExpanded());
    EXPECT_EQ(int(older->flags()), int(Qt::ItemIsEnabled));
    ASSERT_EQ(newer->childCount(), 1);
    ASSERT_EQ(older->childCount(), 3);

    struct fileCase {
        const char* name;
        const char* information;
    };
    const fileCase cases[] = {{"logFile_old.log", "Text log file"},
                              {"flight.hwbl", "Binary hardware log"},
                              {"flight.zoro", "Telemetry data"},
                              {"logFile_new.log", "Text log file"}};
    uint64_t olderTotal = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* row = item(c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(2), c.information);
        const uint64_t size =
            fs::file_size(fs::path(row->data(0, Qt::UserRole + 2).toString().toStdString()));
        EXPECT_EQ(row->text(1), makeLogReportDialog::sizeText(size));
        if (row->parent() == older)
            olderTotal += size;
    }
    EXPECT_EQ(item("flight.hwbl")->text(1), "1 kB");
    EXPECT_EQ(older->text(1), makeLogReportDialog::sizeText(olderTotal));
    EXPECT_EQ(item("notes.txt"), nullptr) << "a file without a run id is no part of a run";
}

TEST_F(makeLogReportDialogTest, StatusCountsTheConfigurationAndTheChosenFiles) {
    open();
    const QString configSize = makeLogReportDialog::sizeText(fs::file_size(fs::path(appId) / "options.cfg"));
    includeConfig().click();
    clearListed();
    EXPECT_EQ(status(), QStringList({"Total files: 0", "Total size: 0 Bytes"}));
    includeConfig().click();
    EXPECT_EQ(status(), QStringList({"Total files: 1", "Total size: " + configSize}));
    EXPECT_EQ(dialog_->exportList(), std::vector<std::string>({std::string(appId) + "/options.cfg"}));
    dialog_.reset();

    open();
    includeConfig().click();
    // A run is a heading: clicking it chooses nothing, and every file listed stays counted.
    click(tree().topLevelItem(0));
    EXPECT_EQ(status()[0], "Total files: 4");

    click(item("flight.hwbl"));
    click(item("logFile_new.log"));
    const uint64_t both = fs::file_size("zmLogs/hw/flight.hwbl") + fs::file_size("zmLogs/logFile_new.log");
    EXPECT_EQ(status(),
              QStringList({"Total files: 2", "Total size: " + makeLogReportDialog::sizeText(both)}));
    // A second click takes the file out again.
    click(item("flight.hwbl"));
    EXPECT_EQ(status()[0], "Total files: 1");
    EXPECT_EQ(dialog_->exportList().size(), 1u);
}

TEST_F(makeLogReportDialogTest, ExportWritesTheChosenFilesTheConfigurationAndTheProblem) {
    open();
    click(item("logFile_old.log"));
    click(item("logFile_new.log"));
    dialog_->findChild<QPlainTextEdit*>()->setPlainText(QString::fromUtf8("Зонд потерян на 12 км"));
    exportAs(QString::fromStdString((folder_.path() / "report").string()));
    bool written = false;
    ASSERT_TRUE(reportOutcome(folder_.path() / "report.zip", written));
    EXPECT_TRUE(written);

    const auto entries = zipEntries(folder_.path() / "report.zip");
    const std::string older = std::string(olderRun) + "/";
    const std::string newer = std::string(newerRun) + "/";
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries)
        names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>({older + "logFile_old.log", newer + "logFile_new.log",
                                               "options.cfg", "problem.txt"}));
    EXPECT_EQ(entries.at(older + "logFile_old.log").data, files_.at("zmLogs/logFile_old.log"));
    EXPECT_EQ(entries.at(newer + "logFile_new.log").data, files_.at("zmLogs/logFile_new.log"));
    EXPECT_EQ(entries.at("problem.txt").data, "Зонд потерян на 12 км");
    EXPECT_FALSE(entries.at("options.cfg").data.empty());
    EXPECT_EQ(entries.at("options.cfg").method, ZIP_CM_DEFLATE) << "max compression is preselected";
}

TEST_F(makeLogReportDialogTest, NothingChosenOrNoNameGivenWritesNothing) {
    open();
    // No file and no configuration: Export asks for nothing.
    includeConfig().click();
    clearListed();
    {
        kvTest::modalWatcher watcher(true);
        kvTest::buttonNamed(*dialog_, "Export")->click();
        ASSERT_TRUE(watcher.settle());
        EXPECT_TRUE(watcher.seen().empty());
    }
    // A save dialog cancelled writes nothing.
    includeConfig().click();
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    kvTest::buttonNamed(*dialog_, "Export")->click();
    EXPECT_TRUE(watcher.allHandled());
    ASSERT_TRUE(watcher.settle());
    for (const auto& entry : fs::directory_iterator(folder_.path()))
        EXPECT_NE(entry.path().extension(), ".zip") << entry.path();
}

TEST_F(makeLogReportDialogTest, AFileThatCannotBeReadLeavesAnEmptyEntryAndTheRestIntact) {
    open();
    includeConfig().click();
    click(item("flight.zoro"));
    click(item("logFile_new.log"));
    fs::remove("zmLogs/flight.zoro"); // gone since the search found it
    exportAs(QString::fromStdString((folder_.path() / "partial.zip").string()));
    bool written = false;
    ASSERT_TRUE(reportOutcome(folder_.path() / "partial.zip", written));
    EXPECT_TRUE(written);
    const auto entries = zipEntries(folder_.path() / "partial.zip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(std::string(olderRun) + "/flight.zoro").data, "");
    EXPECT_EQ(entries.at(std::string(newerRun) + "/logFile_new.log").data,
              files_.at("zmLogs/logFile_new.log"));
}

TEST_F(makeLogReportDialogTest, TheTargetNameAndTheCompressionChoice) {
    writeFile(folder_.path() / "old.ZIP", "an earlier report");
    writeFile(folder_.path() / "taken.zip", "keep me");
    writeFile(folder_.path() / "replace.zip", "replace me");
    struct targetCase {
        const char* typed;
        const char* answer;  // to the question whether to replace an existing file; empty: none asked
        const char* written; // empty: nothing written
        int compression;
        int32_t method;
    };
    const targetCase cases[] = {
        {"plain", "", "plain.zip", makeLogReportDialog::noCompression, ZIP_CM_STORE},
        {"named.zip", "", "named.zip", makeLogReportDialog::fastCompression, ZIP_CM_DEFLATE},
        // An existing file keeps its name, a new one gets ".zip" whatever its suffix.
        {"old.ZIP", "Yes", "old.ZIP", makeLogReportDialog::maxCompression, ZIP_CM_DEFLATE},
        {"new.ZIP", "", "new.ZIP.zip", makeLogReportDialog::noCompression, ZIP_CM_STORE},
        // The name typed does not exist, the one it becomes does: asked first.
        {"taken", "No", "", makeLogReportDialog::noCompression, ZIP_CM_STORE},
        {"replace", "Yes", "replace.zip", makeLogReportDialog::noCompression, ZIP_CM_STORE},
    };
    open();
    includeConfig().click();
    click(item("logFile_new.log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog_->findChild<QComboBox*>()->setCurrentIndex(c.compression);
        exportAs(QString::fromStdString((folder_.path() / c.typed).string()), c.answer);
        if (*c.written == '\0') {
            // The answer is given before any report starts: none did.
            EXPECT_EQ(readFile(folder_.path() / "taken.zip"), "keep me");
            continue;
        }
        bool written = false;
        ASSERT_TRUE(reportOutcome(folder_.path() / c.written, written));
        EXPECT_TRUE(written);
        const auto entries = zipEntries(folder_.path() / c.written);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->second.method, c.method);
    }
    // Every report started has ended by now: none wrote the file kept.
    EXPECT_EQ(readFile(folder_.path() / "taken.zip"), "keep me");
}

TEST(makeLogReportDialogTexts, SizesInWholeUnits) {
    const std::pair<uint64_t, const char*> cases[] = {{0, "0 Bytes"},    {1023, "1023 Bytes"},
                                                      {1024, "1 kB"},    {1048575, "1023 kB"},
                                                      {1048576, "1 MB"}, {5u * 1048576 + 1048575, "5 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(makeLogReportDialog::sizeText(bytes), text) << bytes;
}

TEST(makeLogReportDialogTexts, FileInformationAndRunStart) {
    logRunGroup_t archived;
    archived.toHeight = 25340;
    archived.launchTime = 1718360100; // 14.06.2024 10:15:00 on the station's clock
    const logRunGroup_t unknown;
    struct infoCase {
        logFileKind_t kind;
        const logRunGroup_t* group;
        const char* text;
    };
    const infoCase cases[] = {{lfkOther, &unknown, "Unknown file type"},
                              {lfkHardwareLog, &archived, "Binary hardware log"},
                              {lfkTextLog, &archived, "Text log file"},
                              {lfkNativeData, &unknown, "Telemetry data"},
                              {lfkNativeData, &archived, "Telemetry data, 25.3km, 14-06-2024 10:15:00"}};
    for (const auto& c : cases) {
        logFileEntry_t file;
        file.kind = c.kind;
        EXPECT_EQ(makeLogReportDialog::fileInformation(file, *c.group), c.text) << c.kind;
    }

    struct runCase {
        const char* runId;
        bool dated;
        int64_t startMs;
    };
    const runCase runs[] = {{"140_1700000000000_5", true, 1700000000000},
                            {"1700000000000_5", false, 0},
                            {"1_2_3_4", false, 0},
                            {"1__3", false, 0},
                            {"1_x_3", false, 0}};
    for (const auto& r : runs) {
        int64_t startMs = 0;
        EXPECT_EQ(makeLogReportDialog::runStartMs(r.runId, startMs), r.dated) << r.runId;
        if (r.dated) {
            EXPECT_EQ(startMs, r.startMs) << r.runId;
        }
    }
}

// A run listed already gets more files as the search finds them (here in a
// second pass over the folders, which finds two files more of the older
// run): their longer information shows whole too, in either language.
TEST_F(makeLogReportDialogTest, FilesFoundLaterShowTheirInformationWholeScreenshot) {
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        const std::vector<std::string> later = {"zmLogs/hw/flight.hwbl", "zmLogs/flight.zoro"};
        for (const std::string& path : later)
            fs::remove(path);
        open(2);
        ASSERT_TRUE(tree().topLevelItem(1)->isExpanded());
        for (const std::string& path : later)
            writeFile(path, files_[path]);
        app_->getLogFilesSearcher()->start();
        ASSERT_TRUE(processUntil([&] { return fileItems().size() == 4; })) << fileItems().size();
        QCoreApplication::processEvents();
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(*dialog_, QString("logReportDialog-later-") + language.name));
        }
        // Whole, and not under the panel beside the list.
        auto cut = kvTest::cutTexts(*dialog_);
        for (auto* more : {&kvTest::squeezedChildren, &kvTest::overlappingChildren})
            for (std::string& line : more(*dialog_))
                cut.push_back(std::move(line));
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
        // And at the least size the operator can give it.
        kvTest::resizeToLeast(*dialog_);
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(
                kvTest::checkScreenshot(*dialog_, QString("logReportDialog-later-min-") + language.name));
        }
        cut = kvTest::cutTexts(*dialog_);
        for (auto* more : {&kvTest::squeezedChildren, &kvTest::overlappingChildren})
            for (std::string& line : more(*dialog_))
                cut.push_back(std::move(line));
        EXPECT_TRUE(cut.empty()) << "at the least size:\n" << kvTest::joinedLines(cut);
        dialog_.reset();
    }
}

// Fault: the totals counted the configuration file alone beside the files
// listed, which the report did not hold until chosen. While none is chosen,
// every file listed is in the report and in its totals.
TEST_F(makeLogReportDialogTest, TotalsCountTheListedFilesScreenshot) {
    // Sizes as a station's run leaves them: two logs of some kilobytes, two files of a header only.
    const std::pair<const char*, size_t> sized[] = {{"zmLogs/logFile_old.log", 29 * 1024 + 300},
                                                    {"zmLogs/hw/flight.hwbl", 138},
                                                    {"zmLogs/flight.zoro", 44 * 1024 + 500},
                                                    {"zmLogs/logFile_new.log", 137}};
    for (const auto& [path, size] : sized) {
        const std::string head = runFile(std::string(path).find("new") != std::string::npos ? newerRun : olderRun, "");
        writeFile(path, head + std::string(size - head.size(), '.'));
    }
    const uint64_t config = fs::file_size(fs::path(appId) / "options.cfg");
    // 29996 + 138 + 45556 + 137 bytes.
    constexpr uint64_t listed = 75827;
    const struct {
        bool russian;
        const char* name;
        QString files, size, withConfig, sizeWithConfig;
    } languages[] = {
        {false, "en", "Total files: 4", "Total size: 74 kB", "Total files: 5",
         QString("Total size: %1 kB").arg((config + listed) / 1024)},
        {true, "ru", QString::fromUtf8("Всего файлов: 4"), QString::fromUtf8("Общий размер: 74 КБ"),
         QString::fromUtf8("Всего файлов: 5"), QString::fromUtf8("Общий размер: %1 КБ").arg((config + listed) / 1024)},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        open();
        const auto shown = [&] {
            QStringList texts;
            for (QLabel* label : dialog_->findChildren<QLabel*>())
                if (label->text().startsWith(language.files.left(5)) ||
                    label->text().startsWith(language.size.left(5)))
                    texts << label->text();
            return texts;
        };
        EXPECT_EQ(shown(), QStringList({language.withConfig, language.sizeWithConfig}));
        std::vector<std::string> packed = dialog_->exportList();
        std::sort(packed.begin(), packed.end());
        EXPECT_EQ(packed, std::vector<std::string>({std::string(appId) + "/options.cfg", "zmLogs/flight.zoro",
                                                    "zmLogs/hw/flight.hwbl", "zmLogs/logFile_new.log",
                                                    "zmLogs/logFile_old.log"}));
        includeConfig().click();
        EXPECT_EQ(shown(), QStringList({language.files, language.size}));
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(*dialog_, QString("logReportDialog-totals-") + language.name));
            dialog_->resize(dialog_->minimumSize());
            EXPECT_TRUE(
                kvTest::checkScreenshot(*dialog_, QString("logReportDialog-totals-least-") + language.name));
        }
        dialog_.reset();
    }
}

TEST_F(makeLogReportDialogTest, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    open();
    click(item("logFile_old.log"));
    click(item("flight.zoro"));
    dialog_->findChild<QPlainTextEdit*>()->setPlainText("The sonde was lost at 12 km.");
    dialog_->resize(1024, 600);
    EXPECT_TRUE(kvTest::checkScreenshot(*dialog_, "logReportDialog"));
}

} // namespace
