/*
 * Fills a table row that describes an object by type, description and uid. The general dialog gets
 * its column keys and its list of types from outside, so it knows nothing of components; the
 * derived dialog at the end supplies both from the component factory. Its fields are not loaded
 * from the row: the uid is made anew, and OK writes all three cells together.
 */
#include "gui/widgets/config/componentDescriptionEditor.h"

#include "components/appComponentBase.h"
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOption.h"
#include "options/msClock.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int componentDialogMinimumWidth = 400;
constexpr int componentDialogMinimumHeight = 100;
constexpr uint32_t uidRandomLength = 5;

// Gathers what the general dialog needs into one value. The initialiser goes by position, so the
// keys must keep the order of the struct's fields. The list of types is filled in the factory's
// order, which becomes the order of the combo box.
objectRowKind_t componentKind(const comps::componentFactory& factory) {
    objectRowKind_t kind{comps::componentsController::typeColumn,
                         comps::componentsController::descriptionColumn,
                         comps::componentsController::uidColumn,
                         {}};
    for (size_t i = 0; i < factory.count(); ++i) {
        const auto description = factory.describeByIndex(i);
        kind.types.emplace_back(description.title, description.typeId);
    }
    return kind;
}

} // namespace

// Random characters followed by the current time in milliseconds as digits. The time tells apart
// rows made at different moments, and the random part those made within the same millisecond.
std::string objectDescriptionEditor::newRowUid() {
    return kvUtils::randomString(uidRandomLength) +
           kvUtils::integerText(static_cast<uint64_t>(kvOptions::currentTimeMs()));
}

objectDescriptionEditor::objectDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                                                 const QString& title, const QString& typeLabel,
                                                 const QString& descriptionLabel, objectRowKind_t kind,
                                                 QWidget* parent)
    : QDialog(parent), handler_(dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(handler)), row_(row),
      kind_(std::move(kind)) {
    setWindowTitle(title);
    setMinimumSize(componentDialogMinimumWidth, componentDialogMinimumHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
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

    okButton_ = new QPushButton(tr("OK"), this);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(okButton_, 2);
    buttons->addWidget(cancelButton_, 2);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &objectDescriptionEditor::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &objectDescriptionEditor::cancelClicked);

    // Drawn once per dialog, so an OK refused for an empty description does not change it.
    uid_ = newRowUid();
    // Reads kind_, because the parameter kind was moved from in the initialiser list. The type id
    // travels as item data, which keeps the stored value independent of the translated title.
    for (const auto& [typeTitle, typeId] : kind_.types)
        types_->addItem(trStringToQString(typeTitle), QString::fromStdString(typeId));
}

// An empty description keeps the dialog open and takes the focus. With no type to choose, or with
// a handler of another kind that the cast turned into null, the click does nothing.
void objectDescriptionEditor::okClicked() {
    if (description_->text().isEmpty()) {
        description_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (types_->currentIndex() < 0 || !handler_)
        return;
    const std::pair<const char*, std::string> cells[] = {
        {kind_.typeColumn, types_->currentData().toString().toStdString()},
        {kind_.descriptionColumn, description_->text().toUtf8().toStdString()},
        {kind_.uidColumn, uid_}};
    // Keys without a cell in this row are skipped. The dialog still counts as accepted.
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

// The column and the new-row flag are not used. The result tells whether OK wrote the row; Cancel,
// Escape and the title bar's close button all give false.
bool componentDescriptionEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row, bool,
                                         const comps::componentFactory& factory) {
    auto* dialog = new componentDescriptionEditor(handler, row, factory, QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

// The factory is read only while the base is being constructed.
componentDescriptionEditor::componentDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler,
                                                       int row, const comps::componentFactory& factory,
                                                       QWidget* parent)
    : objectDescriptionEditor(handler, row, tr("Add new component"), tr("Component type"),
                              tr("Component description:"), componentKind(factory), parent) {}
