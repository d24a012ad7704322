/*
 * Edits one row of the archive table in a modal dialog. The constructor builds the fields, reads
 * the row's cells through the handler and fills the format list. From then on the configuration
 * list follows the format: each change of format refills it from the configurations of that format
 * id. Nothing reaches the table until OK has checked the fields and written the cells. The static
 * entry point runs the dialog and passes on whether that happened.
 */
#include "gui/widgets/config/archTableFileEntryEditor.h"

#include "formats/formatConfigurations.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/entryWidth.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/formatEditorWindow.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOption.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/textMacros.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int archEntryDialogLeastWidth = 400;

} // namespace

bool archTableFileEntryEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row,
                                       bool newRow,
                                       std::shared_ptr<meteoSession::MeteoSessionController> session,
                                       std::shared_ptr<formats::formatsHost> formats) {
    // The dialog holds its own shares of the session and the formats, so both outlive the modal
    // loop. close() only hides it, so accepted_ can still be read before the delete.
    auto* dialog = new archTableFileEntryEditor(handler, row, newRow, std::move(session), std::move(formats),
                                                QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

archTableFileEntryEditor::archTableFileEntryEditor(
    kvOptions::tableDescriptorHandlerBase* handler, int row, bool newRow,
    std::shared_ptr<meteoSession::MeteoSessionController> session,
    std::shared_ptr<formats::formatsHost> formats, QWidget* parent)
    : QDialog(parent), handler_(dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(handler)), row_(row),
      newRow_(newRow), session_(std::move(session)), formats_(std::move(formats)) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(newRow ? tr("Add new archive entry") : tr("Edit archive file entry"));
    // Without these three the fields stay null and no slot is connected. accepted_ keeps its
    // false, which editRow then returns. A handler of another kind ends here too, because the cast
    // gives null.
    if (!session_ || !formats_ || !handler_)
        return;
    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(archEntryDialogLeastWidth);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);

    grid->addWidget(new QLabel(tr("Filename template"), this), 0, 0, Qt::AlignRight);
    template_ = new QLineEdit(this);
    grid->addWidget(template_, 0, 1);
    editButton_ = new QPushButton(tr("Edit..."), this);
    grid->addWidget(editButton_, 0, 2);
    grid->addWidget(new QLabel(tr("Format"), this), 1, 0, Qt::AlignRight);
    formatList_ = new QComboBox(this);
    grid->addWidget(formatList_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Configuration"), this), 2, 0, Qt::AlignRight);
    configList_ = new QComboBox(this);
    grid->addWidget(configList_, 2, 1, 1, 2);

    okButton_ = new QPushButton(tr("OK"), this);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(okButton_, 2);
    buttons->addWidget(cancelButton_, 2);
    okButton_->setDefault(true);

    // A new row leaves formatId_ and rowConfigId_ empty, so the loop below looks for no match and
    // the combo box stays on the first format added.
    if (newRow_) {
        template_->setText(defaultTemplate);
    } else {
        formatId_ = cell("fmtid");
        rowConfigId_ = cell("fmtcfg");
        if (handler_->cellValueByKey("mask", row_))
            template_->setText(QString::fromStdString(cell("mask")));
    }

    // The template shows whole when the dialog opens.
    fitToText(*template_);

    const auto& registry = formats_->registry();
    for (size_t i = 0; i < registry.count(); ++i) {
        const auto info = registry.getInfoByIndex(i);
        formatList_->addItem(QCoreApplication::translate(info.className.c_str(), info.name.c_str()),
                             QString::fromStdString(info.id));
        // The entry just added is the last one, hence count() - 1. A format id that the registry
        // does not hold matches nothing, and the first format stays selected.
        if (!newRow_ && info.id == formatId_)
            formatList_->setCurrentIndex(formatList_->count() - 1);
    }
    fitToEntries(*formatList_);
    fmtBoxItemChanged(formatList_->currentIndex());
    // Connected only after the list is filled. The first addItem moves the index from -1 to 0, and
    // the slot would then overwrite formatId_ with the first format's id before the row's own
    // format could be matched. The direct call above does the first fill instead.
    connect(formatList_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &archTableFileEntryEditor::fmtBoxItemChanged);
    connect(okButton_, &QPushButton::clicked, this, &archTableFileEntryEditor::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &archTableFileEntryEditor::cancelClicked);
    connect(editButton_, &QPushButton::clicked, this, &archTableFileEntryEditor::editBtnClicked);
}

// A missing cell and an empty one both come back as an empty string.
std::string archTableFileEntryEditor::cell(const std::string& key) const {
    const auto value = handler_->cellValueByKey(key, row_);
    return value ? value->toString() : std::string();
}

// Takes the format from the list's current data, not from the argument. When there are no
// configurations the list stays empty with index -1, and OK then refuses to write.
void archTableFileEntryEditor::fmtBoxItemChanged(int) {
    configList_->clear();
    formatId_ = formatList_->currentData().toString().toStdString();
    const auto& configurations = formats_->configurations();
    if (!configurations)
        return;
    const int32_t count = configurations->getCount(formatId_);
    for (int32_t i = 0; i < count; ++i) {
        const std::string id = configurations->getId(formatId_, i);
        configList_->addItem(trStringToQString(configurations->getDisplayName(formatId_, i)),
                             QString::fromStdString(id));
        // rowConfigId_ is never changed after construction, so going to another format and back
        // selects the row's stored configuration again. Without a match the first entry stays
        // current.
        if (id == rowConfigId_)
            configList_->setCurrentIndex(configList_->count() - 1);
    }
    fitToEntries(*configList_);
}

void archTableFileEntryEditor::editBtnClicked() {
    kvApp::formatContext_t context;
    context.setSession(session_.get());
    context.formatId = formatId_;
    // The same delimiters as in the default template, where a field reads %ftime.dd%. The template
    // changes only if the editor returns true.
    context.openChar = '%';
    context.closeChar = '%';
    QString text = template_->text();
    if (formatEditorWindow::editFormatString(text, false, context, QApplication::activeWindow()))
        template_->setText(text);
}

void archTableFileEntryEditor::okClicked() {
    if (template_->text().isEmpty()) {
        template_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // An index of -1 means that nothing is selected, and writing would store empty ids. The dialog
    // stays open.
    if (formatList_->currentIndex() < 0 || configList_->currentIndex() < 0)
        return;
    const std::pair<const char*, QString> cells[] = {{"fmtid", formatList_->currentData().toString()},
                                                     {"fmtcfg", configList_->currentData().toString()},
                                                     {"mask", template_->text()}};
    // A column that the table lacks is skipped, and the others are still written. The text goes in
    // as UTF-8, which fromStdString expects when the row is read again.
    for (const auto& [key, text] : cells)
        if (const auto value = handler_->cellValueByKey(key, row_))
            value->fromString(text.toUtf8().toStdString());
    accepted_ = true;
    close();
}

void archTableFileEntryEditor::cancelClicked() {
    accepted_ = false;
    close();
}
