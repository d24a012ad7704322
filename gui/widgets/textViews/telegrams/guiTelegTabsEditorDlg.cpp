#include "gui/widgets/textViews/telegrams/guiTelegTabsEditorDlg.h"

#include "appCore/kvApplication.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/translationInstaller.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int dialogLeastWidth = 360;
constexpr int buttonStretch = 2;

} // namespace

bool guiTelegTabsEditorDlg::editTelegTab(std::shared_ptr<formats::formatsHost> formats,
                                         std::shared_ptr<meteoSession::MeteoSessionController> session,
                                         int row, const std::string& keyBase) {
    if (const auto& seam = seam_t::active())
        return seam(std::move(formats), std::move(session), row, keyBase);
    auto* dialog = new guiTelegTabsEditorDlg(std::move(formats), std::move(session), row, keyBase,
                                             QApplication::activeWindow());
    const bool accepted = dialog->runDialog();
    delete dialog;
    return accepted;
}

guiTelegTabsEditorDlg::guiTelegTabsEditorDlg(std::shared_ptr<formats::formatsHost> formats,
                                             std::shared_ptr<meteoSession::MeteoSessionController> session,
                                             int row, const std::string& keyBase, QWidget* parent)
    : QDialog(parent), formatsHost_(std::move(formats)), session_(std::move(session)), row_(row),
      keyBase_(keyBase), keyPrefix_(keyBase + "." + kvUtils::integerText(row) + ".") {
    setWindowTitle(tr("Telegramm list element editor"));
    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(dialogLeastWidth);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    caption_ = new QLineEdit;
    formats_ = new QComboBox;
    configurations_ = new QComboBox;
    const auto addRow = [&](int gridRow, const QString& label, QWidget* editor) {
        grid->addWidget(new QLabel(label), gridRow, 0, Qt::AlignRight);
        grid->addWidget(editor, gridRow, 1);
    };
    addRow(0, tr("Caption"), caption_);
    addRow(1, tr("Format"), formats_);
    addRow(2, tr("Configuration"), configurations_);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    ok_ = new QPushButton(tr("OK"));
    cancel_ = new QPushButton(tr("Cancel"));
    buttons->addWidget(ok_, buttonStretch);
    buttons->addWidget(cancel_, buttonStretch);
    ok_->setDefault(true);

    connect(formats_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &guiTelegTabsEditorDlg::fmtBoxItemChanged);
    connect(ok_, &QPushButton::clicked, this, &guiTelegTabsEditorDlg::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &guiTelegTabsEditorDlg::cancelClicked);

    caption_->setText(QString::fromStdString(text("name")));
    const std::string storedFormat = text("fmt");
    int found = -1;
    if (const formats::formatsHost* host = formatsHost_.get()) {
        const auto& registry = host->registry();
        kvApp::kvApplication* application = session_->getApp();
        for (size_t i = 0; i < registry.count(); ++i) {
            const formats::fmtBasicInfo_t info = registry.getInfoByIndex(i);
            if (info.textFormat == 0)
                continue;
            if (info.id == storedFormat)
                found = formats_->count();
            formats_->addItem(
                QString::fromStdString(application->translateInContext(info.name, info.className)),
                QString::fromStdString(info.id));
        }
    }
    if (found >= 0) {
        formats_->setCurrentIndex(found);
        if (caption_->text().isEmpty())
            caption_->setText(QString::fromStdString(text("cfg")));
    }
    fmtBoxItemChanged(formats_->currentIndex());
}

guiTelegTabsEditorDlg::~guiTelegTabsEditorDlg() = default;

std::string guiTelegTabsEditorDlg::text(const char* field) const {
    const auto options = session_ ? session_->getOptions() : nullptr;
    return options ? options->getString(keyPrefix_ + field, std::string()) : std::string();
}

bool guiTelegTabsEditorDlg::runDialog() {
    exec();
    return accepted_;
}

void guiTelegTabsEditorDlg::fmtBoxItemChanged(int) {
    configurations_->clear();
    const formats::formatsHost* host = formatsHost_.get();
    if (!host || formats_->currentIndex() < 0)
        return;
    const std::string formatId = formats_->currentData().toString().toStdString();
    const auto& configurations = *host->configurations();
    const int32_t count = configurations.getCount(formatId);
    const std::string stored = text("cfg");
    int found = -1;
    for (int32_t i = 0; i < count; ++i) {
        const std::string id = configurations.getId(formatId, i);
        configurations_->addItem(trStringToQString(configurations.getDisplayName(formatId, i)),
                                 QString::fromStdString(id));
        if (id == stored)
            found = i;
    }
    if (found >= 0)
        configurations_->setCurrentIndex(found);
}

void guiTelegTabsEditorDlg::okClicked() {
    if (caption_->text().isEmpty()) {
        caption_->setFocus();
        return;
    }
    if (formats_->currentIndex() < 0 || configurations_->currentIndex() < 0)
        return;
    const auto options = session_ ? session_->getOptions() : nullptr;
    if (options) {
        options->setString(keyPrefix_ + "cfg", configurations_->currentData().toString().toStdString(),
                           false);
        options->setString(keyPrefix_ + "fmt", formats_->currentData().toString().toStdString(), false);
        options->setString(keyPrefix_ + "name", caption_->text().toStdString(), false);
    }
    accepted_ = true;
    accept();
}

void guiTelegTabsEditorDlg::cancelClicked() {
    accepted_ = false;
    reject();
}
