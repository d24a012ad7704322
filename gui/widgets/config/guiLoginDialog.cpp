#include "gui/widgets/config/guiLoginDialog.h"

#include "appCore/kvApplication.h"
#include "appCore/userControl.h"
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/msgBox.h"
#include "options/kvOptionsHolder.h"
#include "utilities/buildInfo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int loginDialogLeastWidth = 350;
constexpr int outerMargin = 8;
constexpr int formSpacing = 16;
constexpr int buttonSpacing = 8;
constexpr int buttonIndent = 100;
constexpr double titleScale = 1.15;
constexpr double headingScale = 1.3;
constexpr qreal blurRadius = 4;

} // namespace

bool guiLoginDialog::runLogon(kvApp::kvApplication& application) {
    auto* dialog = new guiLoginDialog(application);
    dialog->exec();
    const bool loggedOn = dialog->isLoggedOn();
    delete dialog;
    return loggedOn;
}

std::string guiLoginDialog::lastUserKey(const std::string& account) {
    return "uac.logon.lastusr." + account;
}

guiLoginDialog::guiLoginDialog(kvApp::kvApplication& application)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), application_(application) {
    setWindowFlags((windowFlags() | Qt::Window | Qt::FramelessWindowHint) & ~Qt::WindowContextHelpButtonHint);
    // Frameless, but the task bar and window lists still name it.
    setWindowTitle(tr("Logon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    layout->setSpacing(0);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(loginDialogLeastWidth);

    auto* title =
        new QLabel(QString("Kestrovin ") + shownVersionText(), this);
    title->setAlignment(Qt::AlignHCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * titleScale);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* heading = new QLabel(tr("Login"), this);
    heading->setAlignment(Qt::AlignHCenter);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(titleFont.pointSizeF() * headingScale);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* form = new QFormLayout();
    form->setSpacing(formSpacing);
    form->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    user_ = new QComboBox(this);
    user_->setEditable(true);
    user_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    form->addRow(tr("Login:"), user_);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), password_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    buttons->setSpacing(buttonSpacing);
    buttons->addSpacing(buttonIndent);
    ok_ = new QPushButton(tr("OK"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok_, 2);
    buttons->addWidget(cancel_, 2);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &guiLoginDialog::okClick);
    connect(cancel_, &QPushButton::clicked, this, &guiLoginDialog::cancelClick);

    std::vector<std::string> names;
    if (users::userControl* users = application_.getUserControl())
        users->getLogonList(names);
    for (const auto& name : names)
        user_->addItem(QString::fromUtf8(name.c_str()));
    if (const auto options = application_.getOptions()) {
        const std::string last = options->getString(lastUserKey(kvUtils::currentUserName()), std::string());
        if (!last.empty())
            user_->setEditText(QString::fromUtf8(last.c_str()));
    }
    if (!user_->currentText().isEmpty())
        password_->setFocus();
    else
        user_->setFocus();
}

void guiLoginDialog::okClick() {
    const std::string password = password_->text().toUtf8().toStdString();
    const std::string name = user_->currentText().toUtf8().toStdString();
    users::userControl* users = application_.getUserControl();
    loggedOn_ = users && users->logon(name, password);
    if (loggedOn_) {
        if (const auto options = application_.getOptions())
            options->setString(lastUserKey(kvUtils::currentUserName()), name, false);
        close();
        return;
    }
    auto* blur = new QGraphicsBlurEffect(this);
    blur->setBlurRadius(blurRadius);
    blur->setBlurHints(QGraphicsBlurEffect::AnimationHint);
    setGraphicsEffect(blur);
    auto box = msgBox::create(this);
    box->setTitle(windowTitle());
    box->setText(tr("Logon failure"));
    box->setIcon(msgBox::iconCritical);
    box->exec();
    setGraphicsEffect(nullptr);
    password_->clear();
    password_->setFocus(Qt::OtherFocusReason);
}

void guiLoginDialog::cancelClick() {
    loggedOn_ = false;
    close();
}
