#pragma once
// The time filter of the archive browser: "All records", then one item per
// year with one child per month that holds loaded entries. Items are appended
// as entries arrive and never sorted, renamed or removed; a click announces
// the year and month to filter by (-1 for none).
#include <QTreeWidget>

namespace archive {
class archiveController;
}
namespace kvApp {
class kvApplication;
}

class QArchiveTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    // Item data of column 0.
    static constexpr int yearRole = 5;
    static constexpr int monthRole = 6;

    // archive: the controller whose entries it shows; null: none.
    QArchiveTreeWidget(kvApp::kvApplication& application, archive::archiveController* archive, QWidget* parent);

    void refresh();
    static QString monthName(int month);

signals:
    void itemSelected(int year, int month);

public slots:
    void itemClickedCT(QTreeWidgetItem* item, int column);

private:
    kvApp::kvApplication& app_;
    archive::archiveController* const archive_;
    QTreeWidgetItem* lastClicked_ = nullptr;
};
