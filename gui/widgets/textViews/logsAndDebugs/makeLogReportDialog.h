#pragma once
// The debug report: the files the log file searcher finds, one branch per
// program run, from which the operator picks text logs, hardware logs and
// data files, adds the configuration file and a problem description, and has
// them packed into one zip file. The searcher and the report exporter do the
// work on their own threads; this dialog starts them and polls the results.
#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QItemSelection;
class QLabel;
class QPlainTextEdit;
class QBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;
class logFilesSearcher;
struct logFileEntry_t;
struct logRunGroup_t;

namespace kvApp {
class kvApplication;
}

class makeLogReportDialog : public QDialog {
    Q_OBJECT
public:
    // Modal; restarts the search (every opening shows the files anew).
    makeLogReportDialog(kvApp::kvApplication& application, QWidget* parent);
    ~makeLogReportDialog() override;

    enum column_t : int { colName, colSize, colInformation, colDateTime, columnCount };
    // The compression choices in list order; the index is the exporter's flag.
    enum compression_t : int { noCompression, fastCompression, maxCompression };

    // "1023 Bytes", "1 kB", "1 MB": whole units, rounded down.
    static QString sizeText(uint64_t bytes);
    // The information column of a found file of that run.
    static QString fileInformation(const logFileEntry_t& file, const logRunGroup_t& group);
    // The start of a run in milliseconds since 1970, the middle of the
    // program's three-part run id; false for a run id of another form.
    static bool runStartMs(const std::string& runId, int64_t& startMs);

    // The files an export would pack now, configuration file first: the
    // files chosen, or every file listed while none is.
    const std::vector<std::string>& exportList() const { return exportList_; }

public slots:
    void updateFoundElements();
    void updateStatus();
    void startExport();

private slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private:
    QTreeWidgetItem* runItem(const logRunGroup_t& group);
    void fitTreeWidth();

    QTimer timer_;
    kvApp::kvApplication& app_;
    logFilesSearcher* searcher_ = nullptr;
    int32_t lastChange_ = 0;
    QTreeWidget* tree_ = nullptr;
    QBoxLayout* listRow_ = nullptr; // the list and the panel beside it
    QCheckBox* includeConfig_ = nullptr;
    QComboBox* compression_ = nullptr;
    QPlainTextEdit* problem_ = nullptr;
    QLabel* filesStatus_ = nullptr;
    QLabel* sizeStatus_ = nullptr;
    std::vector<std::string> exportList_;
};
