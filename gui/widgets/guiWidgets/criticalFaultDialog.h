#pragma once
// The operator's decision on a critical fault of a task: the failed task, the
// fault's message and report, and the choice between a recovery restart,
// ignoring it and closing the program. The choice goes into the fault record,
// which the failed task's parked thread watches and acts on.
#include <QDialog>

#include <memory>

struct criticalFaultRecord_t;

class criticalFaultDialog : public QDialog {
    Q_OBJECT
public:
    // Values of the record's choice.
    static constexpr int choiceClose = 1;
    static constexpr int choiceRecovery = 2;

    criticalFaultDialog(std::shared_ptr<criticalFaultRecord_t> fault, QWidget* parent);
    ~criticalFaultDialog() override;

    // The text the dialog shows (lines end with CR LF).
    static QString faultText(const criticalFaultRecord_t& fault);

private:
    void choose(int choice);

    const std::shared_ptr<criticalFaultRecord_t> fault_;
};
