#include "gui/widgets/textViews/archive/qArchiveFileInfoWidget.h"

#include "appCore/decodersRegistryInterface.h"
#include "appCore/kvApplication.h"
#include "archive/archiveController.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/guiWidgets/drawnings/drawSource.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int detailsStretch = 50;
constexpr int chartStretch = 30;
constexpr double chartLineWidth = 2.2;
// Floating-point values are shown with six decimals, as printf's "%f" writes them.
constexpr int valueDecimals = 6;
// The record's decoder type id ("decTypeS7").
constexpr const char* sondeTypeKey = "decoder";

struct infoLine_t {
    const char* section;
    const char* caption;
    const char* key;
};

const infoLine_t infoLines[] = {
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Station"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Description:"), "station.descript"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Station"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Index:"), "station.synindex"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Station"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "District:"), "station.district"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pre-fly data"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Wind:"), "surface.wind.speed"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pre-fly data"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pressure:"), "surface.pressure"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pre-fly data"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Temperature:"), "surface.temp"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pre-fly data"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Humidity:"), "surface.humidity"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Pre-fly data"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Cloudiness:"), "surface.clouds"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Start height:"), "vozu.fromhe"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "End height:"), "vozu.tohe"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly distance:"), "vozu.dist"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Fly time:"), "vozu.flyt"},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Additional"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Meteosonde:"), sondeTypeKey},
    {QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Additional"),
     QT_TRANSLATE_NOOP("QArchiveFileInfoWidget", "Operator:"), "operator.id"},
};

QString translated(const char* text) {
    return QCoreApplication::translate("QArchiveFileInfoWidget", text);
}

// The column of that code among the table's, or an unset column.
kvBaseTypes::zmFieldDescriptorStruct columnOf(const meteoSession::telemetryDataClass& data,
                                              const char* code) {
    const auto* found = data.telemetry().findDescriptor(code);
    return found ? *found : kvBaseTypes::zmFieldDescriptorStruct{};
}

} // namespace

QArchiveFileInfoWidget::QArchiveFileInfoWidget(kvApp::kvApplication& application, archive::archiveController* archive,
                                               QWidget* parent)
    : QWidget(parent), app_(application), archive_(archive) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

void QArchiveFileInfoWidget::setFile(const std::string& fileName) {
    complete_ = false;
    fullAsked_ = false;
    fileName_ = fileName;
    clearInfo();
    refresh();
}

void QArchiveFileInfoWidget::clearInfo() {
    delete chart_;
    chart_ = nullptr;
    if (details_)
        details_->clear();
}

void QArchiveFileInfoWidget::refresh() {
    if (complete_)
        return;
    archive::archiveController* controller = archive_;
    if (!controller)
        return;
    // A failed full load is not asked for again until the file is chosen anew: each
    // failure moves the archive's change counter, which would bring the panel back here.
    archive::archEntry_t entry;
    if (fullAsked_)
        entry = controller->getEntryByFileName(fileName_);
    if (!fullAsked_ || (entry.loadStatus != archive::failed && entry.loadStatus != archive::full))
        entry = controller->getFullEntry(fileName_);
    fullAsked_ = true;
    if (!details_) {
        details_ = new QTreeWidget(this);
        details_->setColumnCount(1);
        details_->setHeaderLabels(QStringList(tr("Detailed information")));
        layout_->addWidget(details_, detailsStretch);
    }
    if (entry.data)
        if (const auto attributes = entry.data->options())
            for (const infoLine_t& line : infoLines)
                addInfoLine(translated(line.section), *attributes, translated(line.caption), line.key);
    if (entry.loadStatus == archive::failed)
        addErrorLine(entry.loadError);
    // The column is never narrower than its longest line: a narrow pane scrolls sideways
    // instead of cutting a value short with "...".
    const QAbstractItemView& view = *details_; // the tree view hides the hint it inherits
    details_->header()->setMinimumSectionSize(view.sizeHintForColumn(0));
    if (entry.loadStatus == archive::partial || entry.loadStatus == archive::full ||
        entry.loadStatus == archive::failed)
        complete_ = true;
    if (entry.loadStatus == archive::full && entry.data && !chart_)
        buildChart(entry.data);
}

void QArchiveFileInfoWidget::buildChart(const std::shared_ptr<meteoSession::telemetryDataClass>& data) {
    chart_ = new simpleDrawingWidget(this);
    layout_->addWidget(chart_, chartStretch);
    drawSource_t source;
    source.setSrcFromTelemetry(data);
    source.xColumn = columnOf(*data, "tmpf");
    source.yColumn = columnOf(*data, "hphef");
    source.setColorIndex(0);
    source.setLineWidth(chartLineWidth);
    chart_->clearSources();
    chart_->addSource(source);
    source.xColumn = columnOf(*data, "humf");
    source.setColorIndex(1);
    chart_->addSource(source);
}

void QArchiveFileInfoWidget::addErrorLine(const dt::trString& reason) {
    auto* section = new QTreeWidgetItem(QStringList(tr("Loading error")));
    details_->addTopLevelItem(section);
    if (!reason.isEmpty())
        section->addChild(new QTreeWidgetItem(QStringList(trStringToQString(reason))));
    section->setExpanded(true);
}

void QArchiveFileInfoWidget::addInfoLine(const QString& section, kvOptions::optionsInterface& attributes,
                                         const QString& caption, const std::string& key) {
    const auto value = details_ ? attributes.getValue(key) : nullptr;
    if (!value)
        return;
    QString valueText = QString::fromStdString(value->toString(&valueDecimals));
    if (valueText.isEmpty())
        return;
    // The sonde by its name, as the decoder list names it; a type the station does not know stays a code.
    if (key == sondeTypeKey)
        if (const kvApp::decodersRegistryInterface* registry = app_.getDecodersRegistry())
            if (const auto info = registry->typeInfo(valueText.toStdString()); !info.typeId.empty())
                valueText = trStringToQString(info.title);
    QTreeWidgetItem* sectionItem = nullptr;
    for (int i = 0; i < details_->topLevelItemCount() && !sectionItem; ++i)
        if (details_->topLevelItem(i)->text(0) == section)
            sectionItem = details_->topLevelItem(i);
    if (!sectionItem) {
        sectionItem = new QTreeWidgetItem(QStringList(section));
        details_->addTopLevelItem(sectionItem);
    }
    const QString line = caption.isEmpty() ? valueText : caption + " " + valueText;
    for (int i = 0; i < sectionItem->childCount(); ++i)
        if (sectionItem->child(i)->text(0) == line)
            return;
    sectionItem->addChild(new QTreeWidgetItem(QStringList(line)));
    sectionItem->setExpanded(true);
}
