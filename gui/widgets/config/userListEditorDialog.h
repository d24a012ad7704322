#pragma once
// The administrator's dialogs over the station's users: the list, and the
// editor of one user. Both work on copies; the user control's store changes
// only when the list is confirmed with OK, and never to a list in which an
// active administrator has an empty password (it would let anyone log on
// as administrator once logon is on).
#include "appCore/userControl.h"

#include "gui/guiUtils/dialogSeam.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace kvApp {
class kvApplication;
}

class userListEditorDialog : public QDialog {
    Q_OBJECT
public:
    // Stands in for editUsers in tests.
    using seam_t = dialogSeam<userListEditorDialog, void(kvApp::kvApplication&)>;

    static void editUsers(kvApp::kvApplication& application);

    userListEditorDialog(QWidget* parent, kvApp::kvApplication& application);

    // Reads the users; with createDefault and an empty store the working list
    // gets an administrator (not stored). False when reading is refused.
    bool reloadUsers(bool createDefault);
    // An active administrator whose password is empty.
    static bool hasOpenAdministrator(const std::vector<users::userRecord_t>& records);

    const std::vector<users::userRecord_t>& workingList() const { return users_; }
    QTableWidget* table() const { return table_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void okClicked();
    void cancelClicked();
    void clickEdit();
    void clickAdd();
    void clickDelete();
    void doubleClicked(const QModelIndex& index);

private:
    void fillTable();
    int selectedRow() const;

    kvApp::kvApplication& application_;
    QTableWidget* table_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<users::userRecord_t> users_;
};

class userEditorDialog : public QDialog {
    Q_OBJECT
public:
    // record is written only on OK (the dialog is then accepted).
    userEditorDialog(QWidget* parent, users::userRecord_t* record, kvApp::kvApplication& application);

    QCheckBox* activeBox() const { return active_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* operatorField() const { return operatorId_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmField() const { return confirm_; }
    QCheckBox* editorRightsBox() const { return rights_; }
    QCheckBox* logonListBox() const { return inList_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    void refuse(const QString& text);

    users::userRecord_t* record_;
    users::userRecord_t work_;
    kvApp::kvApplication& application_;
    QCheckBox* active_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* operatorId_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QCheckBox* rights_ = nullptr;
    QCheckBox* inList_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
