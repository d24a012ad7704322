#pragma once
// Before a monthly format is exported: the archive files the export draws on,
// each with a tick the operator may clear (remembered in the options for the
// next export), and whether the flight in hand joins them. Save stores the
// ticks and ends the export, Export stores them and goes on, Cancel forgets.
#include <QDialog>

#include <memory>

class QCheckBox;
class QListWidget;

namespace archive {
class archiveHost;
}
namespace formats {
class fmtIOContext_t;
}
namespace kvApp {
class kvApplication;
}

class exportPrepareDialog : public QDialog {
public:
    // Item data role of the file name an item stands for.
    static constexpr int fileNameRole = -1;

    // archive: where the files' details come from; null lists bare names.
    exportPrepareDialog(kvApp::kvApplication& application, std::shared_ptr<archive::archiveHost> archive,
                        std::shared_ptr<formats::fmtIOContext_t> context, QWidget* parent);

    // Set by Export only; read after exec.
    bool accepted() const { return accepted_; }

    QListWidget* fileList() const { return files_; }
    // Null when the context holds no flight with a begin time.
    QCheckBox* includeBox() const { return include_; }

    // The list text of an archive file.
    static QString itemText(archive::archiveHost* archive, const std::string& fileName);

private:
    void applySelection();
    void exportClicked();

    kvApp::kvApplication& application_;
    std::shared_ptr<formats::fmtIOContext_t> context_;
    QListWidget* files_ = nullptr;
    QCheckBox* include_ = nullptr;
    bool accepted_ = false;
};
