#include "gui/widgets/guiWidgets/taskListWindow.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "gui/guiUtils/listDelegate.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString stateText(int32_t state) {
    switch (state) {
    case kvApp::taskElement::idle:
        return taskListWindow::tr("Idle");
    case kvApp::taskElement::working:
        return taskListWindow::tr("Working");
    case kvApp::taskElement::notResponding:
        return taskListWindow::tr("Not responding");
    default:
        return QString();
    }
}

} // namespace

taskListWindow::taskListWindow(kvApp::kvApplication& application, bool whileShutdown, QWidget* parent)
    : QDialog(parent, whileShutdown ? Qt::FramelessWindowHint : Qt::WindowFlags()), app_(application) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QSize size(400, 330);
    if (whileShutdown) {
        kvApp::taskControl* tasks = app_.getTaskControl();
        const int count = tasks ? static_cast<int>(tasks->getTasksCount()) : 0;
        size.setHeight(std::max(200, 30 * (count + 1)));
    }
    setMinimumSize(size);
    resize(size);

    timer_ = new QTimer(this);
    timer_->setInterval(refreshMs);
    connect(timer_, &QTimer::timeout, this, &taskListWindow::onCloseTmr);
    timer_->start();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(whileShutdown ? tr("Waiting for tasks completing...") : tr("Executing tasks list"), this));
    list_ = new QListWidget(this);
    list_->setItemDelegate(new ListDelegate(list_));
    layout->addWidget(list_);
    if (!whileShutdown) {
        auto* close = new QPushButton(tr("Close"), this);
        layout->addWidget(close, 2);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
    }
    setWindowTitle(tr("Active tasks list"));

    setAttribute(Qt::WA_TranslucentBackground);
    // Before the list is filled: the sheet decides the scroll bar's width the names are fitted beside.
    setStyleSheet("QDialog{border: 1px solid #7679fc;}");
    refreshTasks();
}

taskListWindow::~taskListWindow() = default;

void taskListWindow::refreshTasks() {
    ++pass_;
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (tasks) {
        // The count is read again on every step: tasks end at any time.
        for (size_t i = 0; i < tasks->getTasksCount(); ++i) {
            const auto task = tasks->getTask(i);
            if (!task)
                continue;
            const QString id = QString::fromStdString(task->getUniqueId());
            const QString state = stateText(task->getState());
            QListWidgetItem* found = nullptr;
            for (int row = 0; row < list_->count() && !found; ++row)
                if (list_->item(row)->data(idRole).toString() == id)
                    found = list_->item(row);
            if (found) {
                found->setData(passRole, pass_);
                found->setData(Qt::UserRole, state);
                continue;
            }
            auto* item = new QListWidgetItem;
            item->setData(passRole, pass_);
            item->setData(idRole, id);
            item->setData(Qt::DisplayRole, QString::fromStdString(app_.translate(task->getName())));
            item->setData(Qt::UserRole, state);
            item->setData(Qt::SizeHintRole, QSize(0, 30));
            list_->addItem(item);
        }
    }
    for (int row = list_->count() - 1; row >= 0; --row)
        if (list_->item(row)->data(passRole).toInt() != pass_)
            delete list_->takeItem(row);
    fitNames();
}

void taskListWindow::fitNames() {
    // In the font the delegate paints with and in fractions of a pixel, as it
    // lays the title out: a title a fraction wider than its room is elided.
    ensurePolished();
    const QFontMetricsF metrics(ListDelegate::paintedTitleFont(*list_->viewport()));
    qreal widestText = 0;
    for (int row = 0; row < list_->count(); ++row)
        widestText = std::max(widestText, metrics.horizontalAdvance(list_->item(row)->text()));
    const int widest = static_cast<int>(std::ceil(widestText));
    const QMargins margins = layout()->contentsMargins();
    // Beside the scroll bar that many tasks bring, as wide as the style
    // sheet makes it (the style's own measure knows no sheet).
    const int needed = widest + ListDelegate::textMargins + 2 * list_->frameWidth() +
                       list_->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right();
    if (minimumWidth() >= needed)
        return;
    setMinimumWidth(needed);
    if (width() < needed)
        resize(needed, height());
}

void taskListWindow::onCloseTmr() {
    refreshTasks();
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (!tasks || tasks->getTasksCount() == 0)
        close();
}

void taskListWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Current, backgroundRole()));
}
