#include "gui/widgets/guiWidgets/telemetry/exportPrepareDialog.h"

#include "appCore/kvApplication.h"
#include "archive/archiveController.h"
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// No meta-object of its own: the texts live in the context of QDialog.
QString dlgTr(const char* text) {
    return QCoreApplication::translate("QDialog", text);
}

QString km(double metres) {
    return QString::number(metres / 1000.0, 'f', 1);
}

} // namespace

QString exportPrepareDialog::itemText(archive::archiveHost* archive, const std::string& fileName) {
    const QString bare = QString::fromStdString(fileName);
    if (!archive)
        return bare;
    const archive::archEntry_t entry = archive->controller().getEntryByFileName(fileName);
    if (entry.fileName.empty() || !entry.data)
        return bare;
    const meteoSession::sessionAttributes attributes(*entry.data);
    QString details;
    const double to = attributes.fo_toHeight();
    if (to > 0) {
        const double from = attributes.fo_fromHeight();
        details = from > 0 ? dlgTr(QT_TRANSLATE_NOOP("QDialog", "%1km-%2km")).arg(km(from), km(to))
                           : dlgTr(QT_TRANSLATE_NOOP("QDialog", "%1km")).arg(km(to));
    }
    if (const double t = attributes.fo_flyTime(); t > 0) {
        const int64_t s = static_cast<int64_t>(t);
        const int64_t hours = s / 3600;
        if (!details.isEmpty())
            details += ", ";
        details += dlgTr(QT_TRANSLATE_NOOP("QDialog", "(%1h%2m%3s)"))
                       .arg(hours)
                       .arg(s / 60 - 60 * hours)
                       .arg(s % 60);
    }
    if (const double d = attributes.fo_distance(); d > 0) {
        if (!details.isEmpty())
            details += ", ";
        details += dlgTr(QT_TRANSLATE_NOOP("QDialog", "[%1km]")).arg(km(d));
    }
    // Dates and times as the archive table prints them: two-digit fields.
    const kvUtils::timeParts_t& p = entry.flyBeginParts;
    const auto two = [](int value) { return QString("%1").arg(value, 2, 10, QChar('0')); };
    const QString year = QString("%1").arg(int{p.year}, 4, 10, QChar('0'));
    const double timeOfDay = p.hour * 3600.0 + p.minute * 60.0 + p.seconds;
    if (entry.flyBeginTime < 1 || timeOfDay < 1)
        return dlgTr(QT_TRANSLATE_NOOP("QDialog", "%1.%2.%3  %4"))
            .arg(two(p.day), two(p.month), year, details);
    return dlgTr(QT_TRANSLATE_NOOP("QDialog", "%1.%2.%3 %4.%5.%6  %7"))
        .arg(two(p.day), two(p.month), year, two(p.hour), two(p.minute), two(static_cast<int>(p.seconds)),
             details);
}

exportPrepareDialog::exportPrepareDialog(kvApp::kvApplication& application,
                                         std::shared_ptr<archive::archiveHost> archive,
                                         std::shared_ptr<formats::fmtIOContext_t> context, QWidget* parent)
    : QDialog(parent), application_(application), context_(std::move(context)) {
    setMinimumSize(500, 200);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(dlgTr(QT_TRANSLATE_NOOP("QDialog", "Export preparation")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(dlgTr(QT_TRANSLATE_NOOP("QDialog", "Files for export:")), this));
    files_ = new QListWidget(this);
    layout->addWidget(files_);
    for (const auto& entry : context_->getPrepareContext().items) {
        auto* item = new QListWidgetItem(itemText(archive.get(), entry.name), files_);
        item->setData(fileNameRole, QString::fromStdString(entry.name));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(entry.include ? Qt::Checked : Qt::Unchecked);
    }

    const auto& data = context_->getTelemetryData();
    if (data && data->flyBeginTime() > 0) {
        include_ = new QCheckBox(context_->getIOMode() != 0
                                     ? dlgTr(QT_TRANSLATE_NOOP("QDialog", "Include current fly data"))
                                     : dlgTr(QT_TRANSLATE_NOOP("QDialog", "Include selected data")),
                                 this);
        include_->setChecked(true);
        layout->addWidget(include_);
    }

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    buttons->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto addButton = [&](const char* text) {
        auto* button = new QPushButton(dlgTr(text), this);
        button->setMinimumWidth(100);
        buttons->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    QPushButton* save = addButton(QT_TRANSLATE_NOOP("QDialog", "Save"));
    QPushButton* exportButton = addButton(QT_TRANSLATE_NOOP("QDialog", "Export"));
    QPushButton* cancel = addButton(QT_TRANSLATE_NOOP("QDialog", "Cancel"));
    connect(save, &QPushButton::clicked, this, [this] {
        applySelection();
        close();
    });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

void exportPrepareDialog::applySelection() {
    auto& prepare = context_->getPrepareContext();
    for (int row = 0; row < files_->count(); ++row) {
        const QListWidgetItem* item = files_->item(row);
        const std::string name = item->data(fileNameRole).toString().toStdString();
        for (auto& entry : prepare.items)
            if (entry.name == name) {
                entry.include = item->checkState() == Qt::Checked;
                break;
            }
    }
    prepare.saveExclusions(application_);
}

void exportPrepareDialog::exportClicked() {
    applySelection();
    accepted_ = true;
    // Without the box ticked the month is made of the archive's files alone.
    if (include_ && !include_->isChecked())
        context_->setTelemetryData(nullptr);
    close();
}
