#include "gui/widgets/config/objectDescriptionEditor.h"

#include "gui/guiUtils/entryWidth.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOption.h"
#include "options/msClock.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int objectDialogLeastWidth = 400;
constexpr uint32_t objectUidRandomLength = 5;

} // namespace

std::string objectDescriptionEditor::newRowUid() {
    return kvUtils::randomString(objectUidRandomLength) +
           kvUtils::integerText(static_cast<uint64_t>(kvOptions::currentTimeMs()));
}

objectDescriptionEditor::objectDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                                                 const QString& title, const QString& typeLabel,
                                                 const QString& descriptionLabel, objectRowKind_t kind,
                                                 QWidget* parent)
    : QDialog(parent), handler_(dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(handler)), row_(row),
      kind_(std::move(kind)) {
    setWindowTitle(title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(objectDialogLeastWidth);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);

    grid->addWidget(new QLabel(typeLabel, this), 0, 0, Qt::AlignRight);
    types_ = new QComboBox(this);
    grid->addWidget(types_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(descriptionLabel, this), 1, 0, Qt::AlignRight);
    description_ = new QLineEdit(this);
    grid->addWidget(description_, 1, 1, 1, 2);
    note_ = new QLabel(this);
    note_->hide();
    layout->insertWidget(0, note_);

    okButton_ = new QPushButton(tr("OK"), this);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(okButton_, 2);
    buttons->addWidget(cancelButton_, 2);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &objectDescriptionEditor::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &objectDescriptionEditor::cancelClicked);

    uid_ = newRowUid();
    for (const auto& [typeTitle, typeId] : kind_.types)
        types_->addItem(trStringToQString(typeTitle), QString::fromStdString(typeId));
    fitToEntries(*types_);
}

void objectDescriptionEditor::okClicked() {
    if (description_->text().isEmpty()) {
        note_->setText(tr("Type a description."));
        note_->show();
        description_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (types_->currentIndex() < 0 || !handler_)
        return;
    const std::pair<const char*, std::string> cells[] = {
        {kind_.typeColumn, types_->currentData().toString().toStdString()},
        {kind_.descriptionColumn, description_->text().toUtf8().toStdString()},
        {kind_.uidColumn, uid_}};
    for (const auto& [key, text] : cells)
        if (const auto value = handler_->cellValueByKey(key, row_))
            value->fromString(text);
    accepted_ = true;
    close();
}

void objectDescriptionEditor::cancelClicked() {
    accepted_ = false;
    close();
}
