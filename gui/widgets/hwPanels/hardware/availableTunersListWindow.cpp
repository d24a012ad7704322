#include "gui/widgets/hwPanels/hardware/availableTunersListWindow.h"

#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "hardware/hwTunerBase.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int tunerListDialogMinimumWidth = 600;
constexpr int tunerListDialogMinimumHeight = 220;
constexpr int rowWidth = 600;
constexpr int rowHeight = 65;

} // namespace

std::string availableTunersListWindow::selectTuner(std::shared_ptr<hardware::hwTunerBase> tuner, int mode) {
    if (!tuner) {
        auto box = msgBox::create(QApplication::activeWindow());
        box->setText(tr("Empty tuner!"));
        box->exec();
        return {};
    }
    auto* dialog = new availableTunersListWindow(std::move(tuner), QApplication::activeWindow(), mode);
    dialog->exec();
    const std::string uid = dialog->result();
    delete dialog;
    return uid;
}

availableTunersListWindow::availableTunersListWindow(std::shared_ptr<hardware::hwTunerBase> tuner,
                                                     QWidget* parent, int mode)
    : QDialog(parent), tuner_(std::move(tuner)), mode_(mode) {
    setMinimumSize(tunerListDialogMinimumWidth, tunerListDialogMinimumHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    if (tuner_ && tuner_->hasPairing()) {
        auto* tools = new QToolBar(this);
        pair_ = tools->addAction(tr("Pairing with tuner"));
        connect(pair_, &QAction::triggered, this, &availableTunersListWindow::clickedPair);
        layout->addWidget(tools);
    }
    list_ = new QListWidget(this);
    layout->addWidget(list_);
    if (mode_ == modeSelector) {
        setWindowTitle(tr("Hardware selector"));
        auto* row = new QHBoxLayout();
        auto* spacer = new QWidget(this);
        select_ = new QPushButton(tr("Select"), this);
        cancel_ = new QPushButton(tr("Cancel"), this);
        for (QWidget* w : {spacer, static_cast<QWidget*>(select_), static_cast<QWidget*>(cancel_)})
            w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(spacer, 4);
        row->addWidget(select_, 2);
        row->addWidget(cancel_, 2);
        select_->setDefault(true);
        connect(select_, &QPushButton::clicked, this, &availableTunersListWindow::clickedBtnSelect);
        connect(cancel_, &QPushButton::clicked, this, &availableTunersListWindow::clickedBtnCancel);
        layout->addLayout(row);
    }
    refreshList();
    connect(&timer_, &QTimer::timeout, this, &availableTunersListWindow::onUpdTmr);
    timer_.start(refreshMs);
}

void availableTunersListWindow::refreshList() {
    ++generation_;
    if (!tuner_)
        return;
    const bool pairs = tuner_->hasPairing();
    for (int n = 0; n < tuner_->getFoundDevicesCount(); ++n) {
        const hardware::tunerDeviceInfo_t device = tuner_->getFoundDevice(n);
        if (device.uid.empty())
            continue;
        const QString uid = QString::fromStdString(device.uid);
        QListWidgetItem* item = nullptr;
        for (int row = 0; row < list_->count() && !item; ++row)
            if (list_->item(row)->data(uidRole).toString() == uid)
                item = list_->item(row);
        if (!item) {
            item = new QListWidgetItem(list_);
            item->setSizeHint(QSize(rowWidth, rowHeight));
        }
        const int state = tuner_->getPairingState(device.uid);
        const QString manufactured =
            device.manufactured.empty()
                ? QString()
                : tr("  Manufactured: %1").arg(QString::fromStdString(device.manufactured));
        const QString stateText =
            pairs ? trStringToQString(hardware::pairingStateText(static_cast<unsigned>(state))) : QString();
        item->setText(QString::fromStdString(device.name) +
                      tr("  Address: %1 %2").arg(QString::fromStdString(device.address), stateText) + "\n" +
                      tr("Serial:%1%2").arg(QString::fromStdString(device.serial), manufactured) + "\n" +
                      tr("UID:%1").arg(uid));
        item->setData(uidRole, uid);
        item->setData(generationRole, generation_);
        item->setIcon(
            QIcon(state == hardware::pairingPaired ? ":/images/paired512.png" : ":/images/unpaired512.png"));
    }
    for (int row = list_->count() - 1; row >= 0; --row)
        if (list_->item(row)->data(generationRole).toInt() != generation_)
            delete list_->takeItem(row);
    if (list_->selectedItems().isEmpty() && list_->count() > 0)
        list_->item(0)->setSelected(true);
}

std::string availableTunersListWindow::selectedUid() const {
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? std::string()
                              : selected.first()->data(uidRole).toString().toUtf8().toStdString();
}

void availableTunersListWindow::clickedBtnSelect(bool) {
    result_ = selectedUid();
    close();
}

void availableTunersListWindow::clickedBtnCancel(bool) {
    result_.clear();
    close();
}

void availableTunersListWindow::clickedPair(bool) {
    if (tuner_)
        tuner_->startPairing(selectedUid());
}

void availableTunersListWindow::onUpdTmr() {
    refreshList();
}
