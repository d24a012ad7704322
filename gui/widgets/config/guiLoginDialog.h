#pragma once
// The logon the program asks for before it builds any window while user
// logon is on. The user last logged on from this operating-system account
// is offered first; a failure clears the password and asks again.
#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kvApp {
class kvApplication;
}

class guiLoginDialog : public QDialog {
    Q_OBJECT
public:
    // True after a successful logon; Cancel and Escape give false.
    static bool runLogon(kvApp::kvApplication& application);

    explicit guiLoginDialog(kvApp::kvApplication& application);

    // The option remembering the last user of an account.
    static std::string lastUserKey(const std::string& account);

    bool isLoggedOn() const { return loggedOn_; }
    QComboBox* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void okClick();
    void cancelClick();

private:
    bool loggedOn_ = false;
    kvApp::kvApplication& application_;
    QComboBox* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
