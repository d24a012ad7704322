// The program's file and folder questions as the operator meets them, over
// a folder of dated files: in either language, at the size each opens with
// and at its least, every column title and every file's date whole, no
// child squeezed, no button past the edge (fileChooser-<kind>-en/-ru and
// their -min shots); and the path chosen comes back as the operator chose it.
#include "gui/guiUtils/fileChooser.h"

#include "support/fileDialogs.h"
#include "support/modalWatcher.h"
#include "support/tempDir.h"
#include "support/windowShots.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// A folder as a station keeps it: files of an earlier flight and a folder
// of logs, each with its own date.
struct datedFolder_t {
    kvTest::tempDir dir{"kvFileChooser"};
    QString path = QString::fromStdString(dir.string());
    QStringList names = {"zmLogs", "flight_14112023_2213.zoro", "earlierRun.log", "notes.txt"};

    datedFolder_t() {
        QDir(path).mkdir(names[0]);
        for (int i = 1; i < names.size(); ++i)
            std::ofstream((dir.path() / names[i].toStdString()).string()) << std::string(300 * i, 'x');
        // Dates of either order of day and month, two-digit hours: the longest a locale writes.
        auto date = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        for (const QString& name : names) {
            std::filesystem::last_write_time(dir.path() / name.toStdString(), date);
            date -= std::chrono::hours(24 * 30 - 1);
        }
    }
};

// The dialog once its view lists the folder's entries (rows of them).
bool listed(QFileDialog& dialog, int rows) {
    auto* view = dialog.findChild<QTreeView*>("treeView");
    if (!view)
        return false;
    // The file model lists a folder from its own thread: wait for its rows.
    QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
    while (view->model()->rowCount(view->rootIndex()) < rows)
        if (!inserted.wait(30000))
            return false;
    return true;
}

struct chooserCase_t {
    const char* kind;
    // Asks, with the caption and filter given, in the folder.
    std::function<QString(const QString& caption, const QString& filter, const QString& dir)> ask;
    int rows; // the entries the dialog lists: the folder and the files the filter lets through
};

const chooserCase_t choosers[] = {
    {"open", [](const QString& c, const QString& f, const QString& d) { return fileChooser::openFile(nullptr, c, f, d); }, 3},
    {"save", [](const QString& c, const QString& f, const QString& d) { return fileChooser::saveFile(nullptr, c, f, d); }, 3},
    {"folder", [](const QString& c, const QString&, const QString& d) { return fileChooser::folder(nullptr, c, d); }, 1},
};

} // namespace

TEST(fileChooser, EveryColumnAndDateIsWholeInBothLanguagesAtBothSizesScreenshot) {
    datedFolder_t folder;
    for (const chooserCase_t& chooser : choosers)
        for (const auto& language : kvTest::bothLanguages) {
            SCOPED_TRACE(std::string(chooser.kind) + "-" + language.name);
            kvTest::russianTranslation translation(language.russian);
            // The caller's own texts, in the window's language.
            const QString caption = language.russian ? QString::fromUtf8("Открыть файл журнала") : "Open log file";
            const QString filter = language.russian ? QString::fromUtf8("Файлы журнала (*.log *.zoro)")
                                                    : "Log files (*.log *.zoro)";
            kvTest::modalWatcher watcher(true);
            watcher.expect([&](QWidget& w) {
                auto& dialog = dynamic_cast<QFileDialog&>(w);
                EXPECT_EQ(dialog.windowTitle(), caption);
                EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
                EXPECT_TRUE(listed(dialog, chooser.rows)) << "the folder's entries never listed";
                QCoreApplication::processEvents();
                QStringList data = folder.names;
                data << caption << filter << folder.path;
                kvTest::shootWindow(dialog, (std::string("fileChooser-") + chooser.kind).c_str(), language.name,
                                    data, true);
                dialog.reject();
            });
            EXPECT_EQ(chooser.ask(caption, filter, folder.path), QString());
            EXPECT_TRUE(watcher.allHandled());
        }
}

// Each question gives back the path the operator chose, in the folder it opened in.
TEST(fileChooser, GivesBackThePathChosen) {
    datedFolder_t folder;
    const QString log = folder.path + "/earlierRun.log";
    const QString newZip = folder.path + "/report.zip";
    const QString logs = folder.path + "/zmLogs";
    struct case_t {
        const char* kind;
        std::function<QString()> ask;
        QString typed;
        QStringList filters;
        QFileDialog::FileMode mode;
    };
    const case_t cases[] = {
        {"open", [&] { return fileChooser::openFile(nullptr, "Open", "Logs (*.log);;All (*)", folder.path); }, log,
         {"Logs (*.log)", "All (*)"}, QFileDialog::ExistingFile},
        {"save", [&] { return fileChooser::saveFile(nullptr, "Save", "zip file (*.zip)", folder.path); }, newZip,
         {"zip file (*.zip)"}, QFileDialog::AnyFile},
        {"folder", [&] { return fileChooser::folder(nullptr, "Folder", folder.path); }, logs, {}, QFileDialog::Directory},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.kind);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& w) {
            auto& dialog = dynamic_cast<QFileDialog&>(w);
            EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path).canonicalPath());
            if (!c.filters.isEmpty()) {
                EXPECT_EQ(dialog.nameFilters(), c.filters);
            }
            // A folder is chosen among folders only, a file to open among those that exist.
            EXPECT_EQ(dialog.testOption(QFileDialog::ShowDirsOnly), c.filters.isEmpty());
            EXPECT_EQ(dialog.fileMode(), c.mode);
            kvTest::chooseAndAcceptLater(dialog, c.typed);
        });
        EXPECT_EQ(c.ask(), c.typed);
        EXPECT_TRUE(watcher.allHandled());
    }
}
