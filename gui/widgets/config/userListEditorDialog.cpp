/*
 * Lets an administrator edit the program's users in a modal list, with a second dialog for a
 * single user. The list dialog reads all records into its own copy, and adding, editing and
 * deleting change only that copy. The user dialog writes to the record it was given only when its
 * OK succeeds, so a cancelled edit leaves no trace. Nothing reaches the user control before the
 * list's OK, which hands over the whole list at once and keeps the dialog open if that is refused.
 */
#include "gui/widgets/config/userListEditorDialog.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int listMinimumWidth = 600;
constexpr int listMinimumHeight = 300;
constexpr int editorLeastWidth = 500;
constexpr int userListButtonMinimumWidth = 100;
constexpr int operatorIdLength = 4;
constexpr int shortestName = 3;
// The rights given to the administrator that reloadUsers offers for an empty list.
constexpr int32_t rightsFlags = users::userRecord_t::flagAdministrator | users::userRecord_t::flagInLogonList;

void showBox(QWidget* parent, const QString& text, bool critical) {
    auto box = msgBox::create(parent);
    box->setText(text);
    if (critical)
        box->setIcon(msgBox::iconCritical);
    box->exec();
}

QPushButton* rowButton(const QString& text, QWidget* parent, QHBoxLayout* row) {
    auto* button = new QPushButton(text, parent);
    // A least width only; a longer translated caption still widens the button.
    button->setMinimumWidth(userListButtonMinimumWidth);
    row->addWidget(button);
    return button;
}

} // namespace

// ---- user list ---------------------------------------------------------------

void userListEditorDialog::editUsers(kvApp::kvApplication& application) {
    // An active seam takes over the whole call, and no dialog is made.
    if (const auto& seam = seam_t::active())
        return seam(application);
    auto* dialog = new userListEditorDialog(QApplication::activeWindow(), application);
    // The users are read before the dialog is shown, so a failure brings only the message, whose
    // parent is the active window because the dialog never appeared.
    if (dialog->reloadUsers(true))
        dialog->exec();
    else
        showBox(QApplication::activeWindow(), tr("Can not access user list!"), false);
    delete dialog;
}

userListEditorDialog::userListEditorDialog(QWidget* parent, kvApp::kvApplication& application)
    : QDialog(parent), application_(application) {
    setWindowTitle(tr("Users list editor"));
    setMinimumSize(listMinimumWidth, listMinimumHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* tools = new QToolBar(this);
    // The tool bar is the parent of each button; the returned pointers only serve the connections.
    const auto tool = [&](const QString& text, const char* icon) {
        auto* button = new QToolButton(tools);
        button->setText(text);
        button->setIcon(QIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tools->addWidget(button);
        return button;
    };
    add_ = tool(tr("New user"), "://images/add256.png");
    edit_ = tool(tr("Edit user"), "://images/edit256.png");
    delete_ = tool(tr("Delete user"), "://images/remove128.png");
    layout->addWidget(tools);
    // Never so narrow that the tool bar folds a button away, in any language.
    const QMargins margins = layout->contentsMargins();
    // Replaces the minimum width set above when the buttons need more: a bar of 640 with margins
    // of 9 on each side gives 658, while one of 500 leaves it at 600.
    setMinimumWidth(std::max(listMinimumWidth, tools->sizeHint().width() + margins.left() + margins.right()));

    table_ = new QTableWidget(0, 3, this);
    table_->setHorizontalHeaderLabels({tr("User"), tr("Enabled"), tr("Flags")});
    table_->horizontalHeader()->setStretchLastSection(true);
    // The name and state columns always show their header and every row whole.
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    // Whole rows, one at a time: selectedRow relies on this, since selectedRows reports only rows
    // selected across all columns.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place. The table only mirrors users_, row for index, so a sorted
    // view would break the link between the two.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    table_->setFocus();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_ = rowButton(tr("OK"), this, buttons);
    cancel_ = rowButton(tr("Cancel"), this, buttons);
    layout->addLayout(buttons);

    connect(add_, &QToolButton::clicked, this, &userListEditorDialog::clickAdd);
    connect(edit_, &QToolButton::clicked, this, &userListEditorDialog::clickEdit);
    connect(delete_, &QToolButton::clicked, this, &userListEditorDialog::clickDelete);
    connect(table_, &QTableWidget::doubleClicked, this, &userListEditorDialog::doubleClicked);
    connect(ok_, &QPushButton::clicked, this, &userListEditorDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &userListEditorDialog::cancelClicked);
}

bool userListEditorDialog::hasOpenAdministrator(const std::vector<users::userRecord_t>& records) {
    // One match is enough to refuse the list. A record counts only if it is enabled and has the
    // administrator flag as well; a disabled administrator does not stop the list from being
    // stored.
    for (const auto& record : records)
        if (record.enabled && (record.flags & users::userRecord_t::flagAdministrator) &&
            users::userControl::verifyPassword(record, ""))
            return true;
    return false;
}

bool userListEditorDialog::reloadUsers(bool createDefault) {
    users::userControl* control = application_.getUserControl();
    // Read into a local list first, so that a failed read leaves users_ and the table as they
    // were.
    std::vector<users::userRecord_t> records;
    if (!control || !control->getUsers(records))
        return false;
    users_ = std::move(records);
    // Only an empty list that was read successfully gets the default record. It exists in this
    // dialog alone until OK stores the list.
    if (createDefault && users_.empty()) {
        // Offered to the administrator only: he must give it a password
        // before the list can be stored.
        users::userRecord_t administrator;
        control->setUserCredentials(administrator, tr("Administrator").toUtf8().toStdString(), "");
        administrator.enabled = true;
        administrator.flags = rightsFlags;
        users_.push_back(std::move(administrator));
    }
    fillTable();
    return true;
}

void userListEditorDialog::fillTable() {
    // Cuts surplus rows or appends new ones. Appended cells have no item yet, so the loop makes
    // one where it is missing and reuses the others; the table owns them.
    table_->setRowCount(static_cast<int>(users_.size()));
    for (int row = 0; row < static_cast<int>(users_.size()); ++row) {
        const auto& record = users_[static_cast<size_t>(row)];
        QStringList rights;
        if (record.flags & users::userRecord_t::flagAdministrator)
            rights << tr("User admin");
        if (record.flags & users::userRecord_t::flagInLogonList)
            rights << tr("Show in list");
        // In the order of the header labels. With both rights set, the last text joins them with a
        // comma.
        const QString texts[] = {QString::fromStdString(record.userName),
                                 record.enabled ? tr("Enabled") : tr("Disabled"), rights.join(", ")};
        for (int column = 0; column < 3; ++column) {
            if (!table_->item(row, column))
                table_->setItem(row, column, new QTableWidgetItem());
            table_->item(row, column)->setText(texts[column]);
            table_->item(row, column)->setToolTip(texts[column]);
        }
    }
}

int userListEditorDialog::selectedRow() const {
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return -1;
    const int row = rows.first().row();
    // Checked against users_ too, because callers use the result as an index into it. -1 means
    // that there is nothing to act on.
    return row >= 0 && row < static_cast<int>(users_.size()) ? row : -1;
}

void userListEditorDialog::clickAdd() {
    // The empty user name is what tells userEditorDialog that this is a new user, and enabled is
    // set so that its check box starts ticked.
    users::userRecord_t record;
    record.enabled = true;
    userEditorDialog editor(this, &record, application_);
    if (editor.exec() != QDialog::Accepted)
        return;
    // Appended only after the editor has accepted and filled the record; on cancel the local
    // record is simply dropped.
    users_.push_back(std::move(record));
    fillTable();
}

void userListEditorDialog::clickEdit() {
    const int row = selectedRow();
    if (row < 0)
        return;
    // The editor works on a copy, which replaces the entry only on acceptance. The row is still
    // valid afterwards, since the modal editor keeps this dialog from changing the list meanwhile.
    users::userRecord_t copy = users_[static_cast<size_t>(row)];
    userEditorDialog editor(this, &copy, application_);
    if (editor.exec() != QDialog::Accepted)
        return;
    users_[static_cast<size_t>(row)] = std::move(copy);
    fillTable();
}

void userListEditorDialog::doubleClicked(const QModelIndex&) {
    clickEdit();
}

void userListEditorDialog::clickDelete() {
    const int row = selectedRow();
    if (row < 0)
        return;
    // Removes the user from the working list only; Cancel still brings the stored list through
    // unchanged.
    users_.erase(users_.begin() + row);
    fillTable();
}

void userListEditorDialog::okClicked() {
    users::userControl* control = application_.getUserControl();
    QString reason;
    dt::trString error;
    // Checked over the whole list before anything is stored, as a record may have come from the
    // control or from the default and never have passed through userEditorDialog.
    if (hasOpenAdministrator(users_))
        reason = tr("Administrator password is empty!");
    else if (control && control->setUsers(users_, &error)) {
        accept();
        return;
    } else
        reason = trStringToQString(error);
    // Reached on every refusal. The dialog stays open with its edits, so the user can correct them
    // and press OK again. Without a user control the reason comes from an error that nothing has
    // filled.
    showBox(this, tr("Can not save user list: ") + "\r\n" + reason, true);
}

void userListEditorDialog::cancelClicked() {
    // The edited copy goes away with the dialog, which editUsers deletes after exec returns.
    reject();
}

// ---- one user ----------------------------------------------------------------

userEditorDialog::userEditorDialog(QWidget* parent, users::userRecord_t* record,
                                   kvApp::kvApplication& application)
    : QDialog(parent), record_(record), work_(*record), application_(application) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(editorLeastWidth);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    active_ = new QCheckBox(tr("Active user"), this);
    form->addRow(active_);
    name_ = new QLineEdit(this);
    form->addRow(tr("User name"), name_);
    operatorId_ = new QLineEdit(this);
    // The limit holds for text set by the program too, not just for typing: an id of 12345 would
    // be shown as 1234.
    operatorId_->setMaxLength(operatorIdLength);
    form->addRow(tr("Operator id"), operatorId_);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password"), password_);
    confirm_ = new QLineEdit(this);
    confirm_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password confirm"), confirm_);
    rights_ = new QCheckBox(tr("User editor rights"), this);
    form->addRow(rights_);
    inList_ = new QCheckBox(tr("Show in logon list"), this);
    form->addRow(inList_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_ = rowButton(tr("OK"), this, buttons);
    cancel_ = rowButton(tr("Cancel"), this, buttons);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &userEditorDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &userEditorDialog::cancelClicked);

    // The record must be non-null and outlive the dialog: it is read here and written by
    // okClicked. An empty name marks a new user. For an existing one the name field is disabled,
    // so that the name stays fixed, and the password fields start blank, which okClicked takes as
    // no change.
    const bool isNew = record->userName.empty();
    name_->setText(QString::fromStdString(record->userName));
    name_->setEnabled(isNew);
    operatorId_->setText(QString::fromStdString(record->operatorId));
    active_->setChecked(record->enabled);
    inList_->setChecked(record->flags & users::userRecord_t::flagInLogonList);
    rights_->setChecked(record->flags & users::userRecord_t::flagAdministrator);
    setWindowTitle(isNew ? tr("Add user")
                         : tr("Edit user: %1").arg(QString::fromStdString(record->userName)));
}

void userEditorDialog::refuse(const QString& text) {
    // Only shows the message. The caller has to return without accepting, which keeps the dialog
    // open for another try.
    showBox(this, text, true);
}

void userEditorDialog::okClicked() {
    // Compared before anything else, so that a mistyped password is never stored. Both fields are
    // cleared, as neither can be told to be the right one.
    if (password_->text() != confirm_->text()) {
        refuse(tr("Entered passwords do not match!"));
        password_->clear();
        confirm_->clear();
        password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    users::userControl* control = application_.getUserControl();
    if (!control)
        return;
    // Each try starts again from the caller's record, so nothing from an earlier try is carried
    // along.
    work_ = *record_;
    const std::string password = password_->text().toUtf8().toStdString();
    // An inactive user does not count as an administrator here, even with the rights ticked, and
    // may therefore be kept without a password.
    const bool administrator = active_->isChecked() && rights_->isChecked();
    if (work_.userName.empty()) {
        // Counted in characters of the QString, not in UTF-8 bytes: two characters are refused,
        // three are accepted.
        if (name_->text().size() < shortestName) {
            refuse(tr("Username too short!"));
            name_->clear();
            name_->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (administrator && password.empty()) {
            refuse(tr("Administrator password is empty!"));
            password_->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Name and password are set together for a new user. The branch below touches the password
        // alone, and only if one was typed.
        control->setUserCredentials(work_, name_->text().toUtf8().toStdString(), password);
    } else if (!password.empty()) {
        control->setPassword(work_, password);
    } else if (administrator && users::userControl::verifyPassword(work_, "")) {
        // The password field is blank here, so the stored password is tested instead. This catches
        // an existing user who is just now given the rights: he needs a password typed in before
        // OK goes through.
        refuse(tr("Administrator password is empty!"));
        password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // From here on nothing can be refused. These values are taken from the fields for new and
    // existing users alike.
    work_.operatorId = operatorId_->text().toUtf8().toStdString();
    work_.enabled = active_->isChecked();
    // The flags are built from the two check boxes alone: rights ticked and list unticked gives
    // just flagAdministrator.
    work_.flags = (rights_->isChecked() ? users::userRecord_t::flagAdministrator : 0) |
                  (inList_->isChecked() ? users::userRecord_t::flagInLogonList : 0);
    *record_ = work_;
    // Comes after the record is written, because the caller uses the record as soon as exec
    // returns Accepted.
    accept();
}

void userEditorDialog::cancelClicked() {
    reject();
}
