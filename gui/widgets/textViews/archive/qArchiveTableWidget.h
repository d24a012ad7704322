#pragma once
// The archived records of the browser, one row per data file that passes the
// year and month filter, newest flight first when the rows are made: the row
// number, when the flight began, and a one-line summary of the flight.
// Refreshes only append rows or update them in place; a filter change starts
// the list again and announces its first row. Column widths are kept in the
// application options; a column the operator never sized is widened to its
// texts, and a date or summary cell holds its whole text as its tool tip, for
// a column narrower than its text elides it.
#include <QTableWidget>

#include <string>
#include <unordered_map>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace archive {
class archiveController;
struct archEntry_t;
}
namespace meteoSession {
class telemetryDataClass;
}

class QArchiveTableWidget : public QTableWidget {
    Q_OBJECT
public:
    // Item data of column 0: the row's archive file name (UTF-8).
    static constexpr int fileNameRole = 5;
    static constexpr const char* columnWidthKey = "awt.cw.";

    // archive: the controller whose entries it shows; null: none.
    QArchiveTableWidget(kvApp::kvApplication& application, archive::archiveController* archive, QWidget* parent);

    // Year and month filters; 0 or below filters nothing.
    void setFilter(int year, int month);
    void refresh();
    void selectFile(const std::string& fileName);
    void setCellText(int row, int column, const QString& text);

    const std::string& selectedFile() const { return selectedFile_; }
    // The summary of a flight as the "Description" column shows it.
    static QString summaryText(meteoSession::telemetryDataClass& data);

signals:
    void tableFileSelected(const std::string& fileName);

public slots:
    void currentChanged2(const QModelIndex& current, const QModelIndex& previous);
    void currCellChanged(int row, int column);
    void colResized(int logicalIndex, int oldSize, int newSize);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    // Without a stored width: the table's share, but room for the column's texts.
    int defaultColumnWidth(int column) const;
    // Widens the columns without a stored width (but the last, which takes
    // the rest of the row) to their cells' texts.
    void fitUnsizedColumns();
    // Each row as high as its description's lines at the column's width.
    void fitRows();
    bool passesFilter(const archive::archEntry_t& entry) const;
    int rowOf(const std::string& fileName);

    kvApp::kvApplication& app_;
    archive::archiveController* const archive_;
    int yearFilter_ = -1;
    int monthFilter_ = -1;
    std::string selectedFile_;
    std::vector<bool> widthStored_;             // per column: the operator's width is in the options
    bool fittingColumns_ = false;               // the widths set now are none of the operator's
    bool fittingRows_ = false;
    bool rowsStale_ = false; // a width changed while the rows were fitted
    std::unordered_map<std::string, int> rows_; // file name -> row
};
