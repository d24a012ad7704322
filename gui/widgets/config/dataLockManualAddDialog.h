#pragma once
// The operator's dialog that adds a data lock to a session's telemetry table or
// edits one of its locks: a description, the lock type and the end points,
// chosen with two bars over the session's working range of records.
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace meteoSession {
class MeteoSessionController;
}

class dataLockManualAddDialog : public QDialog {
    Q_OBJECT
public:
    // Combo box index = the lock type stored.
    enum { typeToPoint = 0, typeFromPointToPoint = 1 };

    // lockRow -1 adds a lock, otherwise edits that lock of the table's list.
    dataLockManualAddDialog(std::shared_ptr<meteoSession::MeteoSessionController> session, int lockRow,
                            QWidget* parent);

    // Runs the dialog modally; false (and no dialog) when the session has no
    // telemetry table or fewer than three records in its working range, after
    // Cancel, and after an OK that stored nothing (the edited lock gone).
    static bool runForSession(std::shared_ptr<meteoSession::MeteoSessionController> session, int lockRow,
                              QWidget* parent);

    // Height and pressure of a record, as shown under the bars.
    QString pointText(int index) const;

    bool result() const { return result_; }

public slots:
    void okClicked();
    void cancelClicked();
    void fromMoved(int value);
    void toMoved(int value);
    void typeIndexChanged(int index);
    void reject() override;

private:
    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    QLineEdit* description_ = nullptr;
    QComboBox* type_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QScrollBar* fromBar_ = nullptr; // null while the dialog is not built (no table, too few records)
    QLabel* fromLabel_ = nullptr;
    QScrollBar* toBar_ = nullptr;
    QLabel* toLabel_ = nullptr;
    int lockRow_ = -1;
    bool result_ = false;
};
