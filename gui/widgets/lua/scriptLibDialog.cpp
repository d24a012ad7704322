#include "gui/widgets/lua/scriptLibDialog.h"

#include "appCore/kvApplication.h"
#include "appCore/scriptLibraryServices.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "luascript/scriptObjectDescription.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdint>

namespace {

constexpr int libraryMinimumWidth = 800;
constexpr int libraryMinimumHeight = 480;
constexpr int tableStretch = 40;
constexpr int previewStretch = 60;
constexpr int entryMinimumWidth = 400;
constexpr int entryMinimumHeight = 150;
constexpr int entryRowSpacing = 8;

// Menu icons of the design.
constexpr size_t libIconDelete = 10;
constexpr size_t libIconEdit = 12;
constexpr size_t libIconOpen = 20;
constexpr size_t libIconCopy = 23;

} // namespace

scriptLibDialog::scriptLibDialog(kvApp::kvApplication* app, QWidget* parent) : QDialog(parent), app_(app) {
    setMinimumSize(libraryMinimumWidth, libraryMinimumHeight);
    setWindowTitle(tr("Scripts library"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* toolBar = new QToolBar(this);
    layout->addWidget(toolBar);
    auto* body = new QHBoxLayout();
    layout->addLayout(body);

    table_ = new QTableWidget(this);
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({tr("Module id"), tr("Script name")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    body->addWidget(table_, tableStretch);
    preview_ = new QLuaCodeEdit();
    preview_->setReadOnly(true);
    body->addWidget(preview_, previewStretch);

    makeNew_ = toolBar->addAction(tr("Make new"));
    editName_ = toolBar->addAction(tr("Edit name"));
    open_ = toolBar->addAction(tr("Open selected"));
    delete_ = toolBar->addAction(tr("Delete selected"));
    applyIcons();
    connect(makeNew_, &QAction::triggered, this, &scriptLibDialog::makeNewEntry);
    connect(editName_, &QAction::triggered, this, &scriptLibDialog::editEntryName);
    connect(open_, &QAction::triggered, this, &scriptLibDialog::openSelected);
    connect(delete_, &QAction::triggered, this, &scriptLibDialog::deleteSelected);
    connect(table_, &QTableWidget::currentCellChanged, this, &scriptLibDialog::showCurrentText);
    connect(table_, &QTableWidget::cellDoubleClicked, open_, &QAction::trigger);
    refreshTable();
}

kvApp::scriptLibraryServices* scriptLibDialog::library() const {
    return app_ ? app_->getScriptLibrary() : nullptr;
}

void scriptLibDialog::applyIcons() {
    const DesignConfig& design = DesignConfig::instance();
    makeNew_->setIcon(QIcon(design.menuIconPath(libIconEdit)));
    editName_->setIcon(QIcon(design.menuIconPath(libIconCopy)));
    open_->setIcon(QIcon(design.menuIconPath(libIconOpen)));
    delete_->setIcon(QIcon(design.menuIconPath(libIconDelete)));
}

void scriptLibDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::StyleChange && makeNew_)
        applyIcons();
}

void scriptLibDialog::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        table_->setItem(row, column, item);
    }
    item->setData(Qt::DisplayRole, text);
}

void scriptLibDialog::refreshTable() {
    int row = 0;
    rowUids_.clear();
    if (kvApp::scriptLibraryServices* lib = library()) {
        const int32_t count = lib->count();
        for (int32_t j = 0; j < count; ++j) {
            const auto entry = lib->getByIndex(j);
            if (entry.uid.empty())
                continue;
            if (table_->rowCount() < row + 1)
                table_->setRowCount(row + 1);
            setCell(row, 0, QString::fromStdString(entry.moduleName));
            setCell(row, 1, QString::fromStdString(entry.readableName));
            rowUids_.push_back(entry.uid);
            ++row;
        }
    }
    if (table_->rowCount() > row)
        table_->setRowCount(row);
    // The current row may now show another entry without the cell changing.
    showCurrentText();
}

std::string scriptLibDialog::currentUid() const {
    const int row = table_->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= rowUids_.size())
        return {};
    return rowUids_[static_cast<size_t>(row)];
}

void scriptLibDialog::showCurrentText() {
    const std::string uid = currentUid();
    kvApp::scriptLibraryServices* lib = library();
    preview_->setPlainText(uid.empty() || !lib ? QString() : QString::fromStdString(lib->getScriptText(uid)));
}

void scriptLibDialog::makeNewEntry() {
    scriptLibEntryEditDlg::createEntry(app_, this);
    refreshTable();
}

void scriptLibDialog::editEntryName() {
    const std::string uid = currentUid();
    if (uid.empty())
        return;
    scriptLibEntryEditDlg::editEntry(app_, uid, this);
    refreshTable();
}

void scriptLibDialog::openSelected() {
    const std::string uid = currentUid();
    kvApp::scriptLibraryServices* lib = library();
    if (uid.empty() || !lib)
        return;
    const std::string moduleName = lib->findByUid(uid).moduleName;
    const std::string idText = luascript::scriptObjectDescription_t::makeScriptLibId(uid, moduleName.c_str());
    scriptEditorWindow* editor = guiCallBacks::luaEditor();
    if (!editor)
        return;
    editor->openScriptObject(idText, true);
    close();
}

void scriptLibDialog::deleteSelected() {
    const std::string uid = currentUid();
    kvApp::scriptLibraryServices* lib = library();
    if (uid.empty() || !lib)
        return;
    lib->remove(uid);
    refreshTable();
}

// ---- scriptLibEntryEditDlg

const char* const scriptLibEntryEditDlg::initialScriptText = "local var = {}\n\nreturn var\n";

scriptLibEntryEditDlg::scriptLibEntryEditDlg(std::string& uid, std::string& moduleName,
                                             std::string& readableName, QWidget* parent)
    : QDialog(parent), uid_(uid), moduleNameText_(moduleName), readableNameText_(readableName) {
    setWindowTitle(uid_.empty() ? tr("Create library entry") : tr("Edit library entry"));
    setMinimumSize(entryMinimumWidth, entryMinimumHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    form->setVerticalSpacing(entryRowSpacing);
    layout->addLayout(form);
    moduleName_ = new QLineEdit(QString::fromStdString(moduleNameText_), this);
    readableName_ = new QLineEdit(QString::fromStdString(readableNameText_), this);
    form->addRow(tr("Module name:"), moduleName_);
    form->addRow(tr("Readable name:"), readableName_);
    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    cancel_ = new QPushButton(tr("Cancel"), this);
    ok_ = new QPushButton(tr("OK"), this);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    ok_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(ok_, &QPushButton::clicked, this, &scriptLibEntryEditDlg::okClicked);
}

void scriptLibEntryEditDlg::okClicked() {
    if (moduleName_->text().isEmpty()) {
        moduleName_->setFocus();
        return;
    }
    if (readableName_->text().isEmpty()) {
        readableName_->setFocus();
        return;
    }
    moduleNameText_ = moduleName_->text().toStdString();
    readableNameText_ = readableName_->text().toStdString();
    accepted_ = true;
    close();
}

std::string scriptLibEntryEditDlg::newUid() {
    const std::string tail = kvUtils::randomString(3);
    const auto seconds = static_cast<unsigned long long>(kvUtils::timeNowRaw());
    const std::string head = kvUtils::randomString(4);
    return head + "_" + std::to_string(seconds) + "_" + tail;
}

bool scriptLibEntryEditDlg::createEntry(kvApp::kvApplication* app, QWidget* parent) {
    kvApp::scriptLibraryServices* lib = app ? app->getScriptLibrary() : nullptr;
    if (!lib)
        return false;
    kvApp::scriptLibraryServices::entry_t entry;
    scriptLibEntryEditDlg dialog(entry.uid, entry.moduleName, entry.readableName, parent);
    dialog.exec();
    if (!dialog.isAccepted())
        return false;
    entry.uid = newUid();
    lib->addOrUpdate(entry, initialScriptText);
    return true;
}

bool scriptLibEntryEditDlg::editEntry(kvApp::kvApplication* app, const std::string& uid, QWidget* parent) {
    kvApp::scriptLibraryServices* lib = app ? app->getScriptLibrary() : nullptr;
    if (!lib || uid.empty())
        return false;
    kvApp::scriptLibraryServices::entry_t entry = lib->findByUid(uid);
    if (entry.uid != uid)
        return false;
    scriptLibEntryEditDlg dialog(entry.uid, entry.moduleName, entry.readableName, parent);
    dialog.exec();
    if (!dialog.isAccepted())
        return false;
    // The uid as the text keeps the stored script text.
    lib->addOrUpdate(entry, entry.uid);
    return true;
}
