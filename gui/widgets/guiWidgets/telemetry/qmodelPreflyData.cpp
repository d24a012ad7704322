#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionSource.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <exception>

namespace {

QString translated(const kvOptions::kvOptionDescriptor& descriptor, const std::string& text) {
    return QCoreApplication::translate(descriptor.ownerClass().c_str(), text.c_str());
}

} // namespace

qmodelPreflyData::qmodelPreflyData(QObject* parent) : QAbstractTableModel(parent) {}

qmodelPreflyData::~qmodelPreflyData() = default;

void qmodelPreflyData::setSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
    reload();
}

void qmodelPreflyData::reload() {
    const auto session = session_.lock();
    if (!session)
        return;
    kvApp::kvApplication* app = session->getApp();
    const auto configuration = app ? app->getConfiguration() : nullptr;
    if (!configuration)
        return;
    const auto all = configuration->getDescriptorsByUid(session->getUid(), kvOptions::ownerMeteoSession);
    if (!all)
        return;
    descriptors_ = all->filterByFlags(kvOptions::dfPreflyTableRow);
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnsTotal - 1), {});
    emit layoutChanged();
}

void qmodelPreflyData::refresh() {
    emit dataChanged(index(0, colValue), index(rowCount() - 1, colValue), {Qt::DisplayRole});
}

bool qmodelPreflyData::inRange(const QModelIndex& index) const {
    return descriptors_ && index.isValid() && index.row() >= 0 && index.row() < rowCount() &&
           index.column() >= 0 && index.column() < columnsTotal;
}

bool qmodelPreflyData::customEdit(const QModelIndex& index, QWidget* parent) {
    if (!descriptors_ || !cloudEditor_ || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return false;
    const auto descriptor = descriptors_->snapshot()[static_cast<size_t>(index.row())];
    if (!descriptor || descriptor->shortKey() != cloudsKey)
        return false;
    std::string code = descriptors_->getValueText(descriptor);
    if (cloudEditor_(parent, code)) {
        descriptors_->setValueFromText(descriptor, code);
        refresh();
    }
    return true;
}

int qmodelPreflyData::rowCount(const QModelIndex&) const {
    return descriptors_ ? static_cast<int>(descriptors_->size()) : 0;
}

int qmodelPreflyData::columnCount(const QModelIndex&) const {
    return columnsTotal;
}

QVariant qmodelPreflyData::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !inRange(index))
        return {};
    const auto all = descriptors_->snapshot();
    if (static_cast<size_t>(index.row()) >= all.size() || !all[static_cast<size_t>(index.row())])
        return {};
    const auto& descriptor = all[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case colLabel:
        return translated(*descriptor, descriptor->description());
    case colValue:
        return QString::fromStdString(descriptors_->getValueText(descriptor));
    case colCaption:
        return translated(*descriptor, descriptor->caption());
    default:
        return {};
    }
}

QVariant qmodelPreflyData::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Translation keys: the installed translation gives the words.
    switch (section) {
    case colLabel:
        return tr("preflyData");
    case colValue:
        return tr("preflyVal");
    case colCaption:
        return tr("preflyDesctiption");
    default:
        return {};
    }
}

bool qmodelPreflyData::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !inRange(index))
        return false;
    try {
        const auto all = descriptors_->snapshot();
        const size_t row = static_cast<size_t>(index.row());
        if (row >= all.size())
            return false;
        descriptors_->setValueFromText(all[row], value.toString().toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Qt::ItemFlags qmodelPreflyData::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.column() == colValue)
        result |= Qt::ItemIsEditable;
    return result;
}

QPreflyTableView::QPreflyTableView() : QTableView(nullptr) {
    viewport()->installEventFilter(this);
    installEventFilter(this);
}

QPreflyTableView::~QPreflyTableView() = default;

bool QPreflyTableView::customEdit(const QModelIndex& index) {
    auto* preflyModel = qobject_cast<qmodelPreflyData*>(model());
    return preflyModel && preflyModel->customEdit(index, this);
}

bool QPreflyTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && state() != EditingState)
        return customEdit(index);
    if (trigger == DoubleClicked && customEdit(index))
        return true;
    return QTableView::edit(index, trigger, event);
}

bool QPreflyTableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return &&
        state() != EditingState && selectionModel() && !selectionModel()->selectedIndexes().isEmpty()) {
        const QModelIndex first = selectionModel()->selectedIndexes().first();
        if (!customEdit(first))
            QTableView::edit(first, AllEditTriggers, event);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}
