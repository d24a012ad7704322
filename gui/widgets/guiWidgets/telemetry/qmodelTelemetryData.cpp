#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"

#include "gui/guiUtils/designConfig.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsLinkedCollection.h"

#include <QCoreApplication>
#include <QTableView>

#include <algorithm>

using meteoSession::noLockHeld;

qmodelTelemetryData::qmodelTelemetryData(int mode) : mode_(mode) {
    updateTimer_.setInterval(pollIntervalMs);
    connect(&updateTimer_, &QTimer::timeout, this, &qmodelTelemetryData::onUpdTmr);
    updateTimer_.start();
}

qmodelTelemetryData::~qmodelTelemetryData() = default;

void qmodelTelemetryData::setSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
    const auto alive = session_.lock();
    telemetry_ = alive ? alive->getTelemetryData().get() : nullptr;
}

void qmodelTelemetryData::setOptionsPrefix(const std::string& prefix) {
    prefix_ = prefix;
    loadColumns();
}

const kvBaseTypes::descriptedStrVectorIface*
qmodelTelemetryData::dataVector(const meteoSession::telemetryDataClass* data) {
    if (dataVector_)
        return dataVector_;
    if (!data)
        data = telemetry_;
    if (!data)
        return nullptr;
    if (mode_ == modeLocalWeather)
        dataVector_ = &data->localWeather();
    else
        dataVector_ = &data->telemetry();
    return dataVector_;
}

bool qmodelTelemetryData::hasColumn(const std::string& name) const {
    return std::any_of(columns_.begin(), columns_.end(),
                       [&](const columnInfo_t& column) { return column.field.code == name; });
}

qmodelTelemetryData::columnInfo_t qmodelTelemetryData::makeColumn(const kvBaseTypes::zmFieldDescriptorStruct& field,
                                                                  int width) const {
    columnInfo_t column;
    column.field = field;
    column.caption = QCoreApplication::translate(meteoSession::columnCaptionContext, field.caption.c_str());
    column.width = width;
    return column;
}

std::string qmodelTelemetryData::columnKey(size_t n, const char* suffix) const {
    // The digits run straight into the suffix: "mtt.col.0mn".
    return prefix_ + ".col." + std::to_string(n) + suffix;
}

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> qmodelTelemetryData::columnOptions() const {
    const auto session = session_.lock();
    if (prefix_.empty() || !telemetry_ || !session)
        return nullptr;
    return session->getOptions();
}

void qmodelTelemetryData::loadColumns() {
    columns_.clear();
    const auto options = columnOptions();
    if (!options)
        return;
    {
        const auto lock = telemetry_->lockRead();
        const auto* vector = dataVector();
        const int64_t count = options->getLLong(prefix_ + ".colcount", int64_t(0));
        if (count > 0) {
            for (int64_t n = 0; n < count; ++n) {
                const std::string name = options->getString(columnKey(static_cast<size_t>(n), "mn"), std::string());
                const auto* field = vector->findDescriptor(name);
                if (!field || !(field->viewFlags & meteoSession::columnSetVisibleMenu))
                    continue;
                const int64_t width = options->getLLong(columnKey(static_cast<size_t>(n), "cw"), int64_t(-1));
                columns_.push_back(makeColumn(*field, static_cast<int>(width)));
            }
        } else {
            for (const auto& field : vector->descriptors(meteoSession::columnSetDefaultView))
                columns_.push_back(makeColumn(field, -1));
        }
    }
    refresh();
}

void qmodelTelemetryData::saveColumns() {
    const auto options = columnOptions();
    if (!options)
        return;
    {
        const auto lock = telemetry_->lockRead();
        for (size_t n = 0; n < columns_.size(); ++n) {
            options->setString(columnKey(n, "mn"), columns_[n].field.code, false);
            options->setLLong(columnKey(n, "cw"), columns_[n].width);
        }
    }
    options->setLLong(prefix_ + ".colcount", static_cast<int64_t>(columns_.size()));
}

void qmodelTelemetryData::toggleColumn(const std::string& name, bool show, int position) {
    bool changed = false;
    if (show) {
        if (!telemetry_ || session_.expired())
            return;
        if (position < 0 || static_cast<size_t>(position) > columns_.size())
            return;
        const auto lock = telemetry_->lockRead();
        if (const auto* field = dataVector()->findDescriptor(name)) {
            columns_.insert(columns_.begin() + position, makeColumn(*field, -1));
            changed = true;
        }
    } else {
        if (columns_.size() < 2)
            return;
        const auto named = [&](const columnInfo_t& column) { return column.field.code == name; };
        // Hiding every shown column (all of one name) would leave none.
        if (std::all_of(columns_.begin(), columns_.end(), named))
            return;
        const size_t before = columns_.size();
        columns_.erase(std::remove_if(columns_.begin(), columns_.end(), named), columns_.end());
        changed = columns_.size() != before;
    }
    if (!changed)
        return;
    refresh();
    saveColumns();
}

void qmodelTelemetryData::refresh() {
    if (!telemetry_)
        return;
    lastChange_ = telemetry_->changeCounter();
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
    emit layoutChanged();
}

void qmodelTelemetryData::onUpdTmr() {
    if (!view_ || !view_->isVisible() || !telemetry_)
        return;
    if (telemetry_->changeCounter() != lastChange_)
        refresh();
}

int qmodelTelemetryData::rowCount(const QModelIndex&) const {
    if (!telemetry_)
        return 0;
    const auto lock = telemetry_->lockRead();
    const auto* vector = const_cast<qmodelTelemetryData*>(this)->dataVector();
    return vector ? static_cast<int>(vector->size()) : 0;
}

int qmodelTelemetryData::columnCount(const QModelIndex&) const {
    return static_cast<int>(columns_.size());
}

QVariant qmodelTelemetryData::data(const QModelIndex& index, int role) const {
    if (!telemetry_ || !index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() < 0 || static_cast<size_t>(index.column()) >= columns_.size())
            return {};
        const auto* vector = const_cast<qmodelTelemetryData*>(this)->dataVector();
        const std::string text = meteoSession::columnText(
            *telemetry_, index.row(), columns_[static_cast<size_t>(index.column())].field, *vector, noLockHeld);
        return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
    }
    if (role == Qt::BackgroundRole && mode_ != modeLocalWeather) {
        int32_t begin = 0, end = 0;
        {
            // The indexes clamp against the record count, which a writer may be changing.
            const auto lock = telemetry_->lockRead();
            begin = telemetry_->beginIndex();
            end = telemetry_->endIndex();
        }
        const auto& design = DesignConfig::instance();
        if (index.row() == begin)
            return design.namedColors[startRowColor];
        if (index.row() == end)
            return design.namedColors[finalRowColor];
    }
    return {};
}

QVariant qmodelTelemetryData::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<size_t>(section) >= columns_.size())
        return {};
    return columns_[static_cast<size_t>(section)].caption;
}
