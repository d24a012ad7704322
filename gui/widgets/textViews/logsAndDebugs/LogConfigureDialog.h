#pragma once
// The operator's table of log levels, one row per log group of the running
// program. A level chosen in a row takes effect at once on the live group and
// is stored at once as the application option "logGroup.<code>"; there is
// nothing to confirm and nothing to undo.
#include <QDialog>

class QComboBox;
class QMenu;
class QPushButton;
class QTableWidget;

namespace kvApp {
class kvApplication;
}

class LogConfigureDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the table from the registered groups; changes and stores nothing.
    LogConfigureDialog(kvApp::kvApplication& application, QWidget* parent);

    // Levels 0 none .. 6 tracing; the translated text of one.
    static constexpr int minLevel = 0;
    static constexpr int maxLevel = 6;
    static QString levelName(int level);

    // Makes the box show its group's current level.
    void selectLevelInBox(QComboBox* box);
    // Every box shows its group's current level; a box that moves stores the levels.
    void refreshLevels();
    // Fills menu with one submenu per group set (defaults, "Up to ", "Down to").
    void buildGroupSetsMenu(QMenu& menu);

private slots:
    void cBoxIndexChanged(int);

private:
    void showGroupSetsMenu(QPushButton* button);

    kvApp::kvApplication& app_;
    QTableWidget* table_ = nullptr;
};
