#include "gui/mainWindow/emailRecipientEditor.h"

#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/objectDescriptionEditor.h"
#include "mailSender/addressEntry.h"
#include "mailSender/mailSender.h"
#include "options/kvOption.h"
#include "options/tableDescriptorHandlerStd.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

constexpr int recipientDialogLeastWidth = 400;

} // namespace

bool emailRecipientEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row,
                                   bool newRow) {
    auto* dialog = new emailRecipientEditor(handler, row, newRow, QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

emailRecipientEditor::emailRecipientEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                                           bool newRow, QWidget* parent)
    : QDialog(parent), handler_(dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(handler)), row_(row),
      newRow_(newRow) {
    setWindowTitle(newRow ? tr("Add e-mail recipient") : tr("Edit e-mail recipient"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(recipientDialogLeastWidth);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    grid->addWidget(new QLabel(tr("Recipient name:"), this), 0, 0, Qt::AlignRight);
    name_ = new QLineEdit(this);
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Recipient e-mail:"), this), 1, 0, Qt::AlignRight);
    address_ = new QLineEdit(this);
    grid->addWidget(address_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Hidden recipient"), this), 2, 0, Qt::AlignRight);
    hidden_ = new QCheckBox(this);
    grid->addWidget(hidden_, 2, 1, 1, 2);
    note_ = new QLabel(this);
    note_->hide();
    layout->insertWidget(0, note_);
    ok_ = new QPushButton(tr("OK"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok_, 2);
    buttons->addWidget(cancel_, 2);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &emailRecipientEditor::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &emailRecipientEditor::cancelClicked);

    std::string name, address;
    if (newRow_) {
        uid_ = objectDescriptionEditor::newRowUid();
    } else if (handler_) {
        if (const auto v = handler_->cellValueByKey(mail::mailSender::mailColumn, row_))
            address = v->toString();
        if (const auto v = handler_->cellValueByKey(mail::mailSender::uidColumn, row_))
            uid_ = v->toString();
        if (const auto v = handler_->cellValueByKey(mail::mailSender::nameColumn, row_))
            name = v->toString();
        if (const auto v = handler_->cellValueByKey(mail::mailSender::hiddenColumn, row_))
            hidden_->setChecked(v->toBool());
    }
    name_->setText(QString::fromStdString(name));
    address_->setText(QString::fromStdString(address));
}

void emailRecipientEditor::okClicked() {
    const std::string typed = address_->text().toUtf8().toStdString();
    if (mail::trimmedEntry(typed).empty()) {
        note_->setText(tr("Type the recipient's e-mail address."));
        note_->show();
        address_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored as the sender reads it: blanks dropped, "Name <address>" taken
    // apart, a list of addresses one row each.
    const std::vector<mail::address_t> recipients =
        mail::entryAddresses(name_->text().toUtf8().toStdString(), typed, hidden_->isChecked());
    if (recipients.size() == 1 && !recipients.front().isValid()) {
        auto box = msgBox::create(this);
        box->setTitle(tr("Invalid recipient e-mail"));
        box->setIcon(msgBox::iconCritical);
        box->setText(
            QString::fromStdString(mail::invalidEntryText(
                typed, [](const dt::trString& text) { return trStringToQString(text).toStdString(); })) +
            "\n" +
            tr("Type the address alone, such as name@example.org, or with its name, such as "
               "Name <name@example.org>."));
        box->exec();
        address_->setFocus(Qt::OtherFocusReason);
        address_->selectAll();
        return;
    }
    if (recipients.size() > 1) {
        QString text = tr("The entry holds more than one address. Each becomes a recipient of its own:");
        for (const auto& recipient : recipients)
            text += "\n" + QString::fromStdString(recipient.name().empty()
                                                      ? recipient.address()
                                                      : recipient.name() + " " + recipient.format(true));
        auto box = std::make_unique<msgBox>(this);
        box->setStandardButtons(msgBox::Ok | msgBox::Cancel, msgBox::Ok);
        box->setTitle(tr("Several recipients"));
        box->setIcon(msgBox::iconInformation);
        box->setText(text);
        if (box->exec() != msgBox::Ok) {
            address_->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (handler_) {
        writeRow(row_, recipients.front(), newRow_ ? uid_ : std::string());
        for (size_t i = 1; i < recipients.size(); ++i)
            if (const int row = handler_->addRowInEdit(); row >= 0)
                writeRow(row, recipients[i], objectDescriptionEditor::newRowUid());
    }
    accepted_ = true;
    close();
}

void emailRecipientEditor::writeRow(int row, const mail::address_t& recipient, const std::string& uid) {
    if (const auto v = handler_->cellValueByKey(mail::mailSender::mailColumn, row))
        v->fromString(recipient.address());
    if (const auto v = handler_->cellValueByKey(mail::mailSender::nameColumn, row))
        v->fromString(recipient.name());
    if (const auto v = handler_->cellValueByKey(mail::mailSender::hiddenColumn, row))
        v->setBool(recipient.isHidden());
    if (!uid.empty())
        if (const auto v = handler_->cellValueByKey(mail::mailSender::uidColumn, row))
            v->fromString(uid);
}

void emailRecipientEditor::cancelClicked() {
    accepted_ = false;
    close();
}
