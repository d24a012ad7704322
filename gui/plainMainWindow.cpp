#include "gui/plainMainWindow.h"

#include "application/core/kvApplication.h"
#include "application/taskControl.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "utilities/buildInfo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>

#include <string>
#include <vector>

plainMainWindow::plainMainWindow(kvApp::kvApplication& application) : application_(application) {
    setWindowTitle(QString::fromStdString("Kestrovin " + kvUtils::fullVersionText()));
    setWindowIcon(QIcon(":/images/logobig.png"));
    resize(800, 600);
    shutdownTimer_ = new QTimer(this);
    QObject::connect(shutdownTimer_, &QTimer::timeout, this, [this] { checkShutdown(); });
    shutdownTimer_->start(250);
}

plainMainWindow::~plainMainWindow() = default;

void plainMainWindow::checkShutdown() {
    kvApp::taskControl* tasks = application_.getTaskControl();
    if (tasks && tasks->isShuttingDown()) {
        shutdownTimer_->stop();
        close();
    }
}

void plainMainWindow::closeEvent(QCloseEvent* event) {
    kvApp::taskControl* tasks = application_.getTaskControl();
    if (!tasks || tasks->isShuttingDown()) {
        event->accept();
        return;
    }
    std::vector<dt::trString> refusals;
    if (tasks->requestStopAll(false, false, &refusals)) {
        event->accept();
        return;
    }
    QString text = QCoreApplication::translate("plainMainWindow", "Failed to initate application shutdown.");
    for (const auto& refusal : refusals)
        text += "\r\n" + trStringToQString(refusal);
    event->ignore();
    auto box = msgBox::create(this);
    box->critical(nullptr, windowTitle(), text, msgBox::Ok, 0);
}
