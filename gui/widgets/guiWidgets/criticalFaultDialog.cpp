#include "gui/widgets/guiWidgets/criticalFaultDialog.h"

#include "application/taskElement.h"
#include "debugging/criticalFaults.h"
#include "gui/guiUtils/translationInstaller.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

criticalFaultDialog::criticalFaultDialog(std::shared_ptr<criticalFaultRecord_t> fault, QWidget* parent)
    : QDialog(parent), fault_(std::move(fault)) {
    // Opens at this size, grown where the buttons' whole texts need more.
    resize(440, 280);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Critical fault"));

    auto* layout = new QVBoxLayout(this);
    // Never smaller than the layout: a button is never narrower than its text.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* text = new QTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::NoWrap);
    if (fault_)
        text->setPlainText(faultText(*fault_));
    layout->addWidget(text);

    auto* row = new QGridLayout;
    layout->addLayout(row);
    const struct {
        QString caption;
        int choice; // 0: leave the decision open
    } buttons[] = {
        {tr("Recovery restart"), choiceRecovery}, {tr("Ignore"), 0}, {tr("Close app"), choiceClose}};
    int column = 0;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.caption, this);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        row->addWidget(button, 0, column++);
        connect(button, &QPushButton::clicked, this, [this, choice = b.choice] { choose(choice); });
    }
}

criticalFaultDialog::~criticalFaultDialog() = default;

QString criticalFaultDialog::faultText(const criticalFaultRecord_t& fault) {
    const QString lineBreak = "\r\n";
    // A record without its task element still knows the task's name.
    const dt::trString name = fault.taskElement ? fault.taskElement->getName() : fault.task.name;
    return tr("Error source task:") + lineBreak + trStringToQString(name) + lineBreak + lineBreak +
           tr("Error message:") + lineBreak + QString::fromStdString(fault.fault.text) + lineBreak +
           lineBreak + tr("Detail information:") + lineBreak + QString::fromStdString(fault.fault.report);
}

void criticalFaultDialog::choose(int choice) {
    if (choice != 0 && fault_)
        fault_->choice.store(choice);
    close();
}
