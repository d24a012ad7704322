#include "gui/widgets/lua/luaHelpDialog.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/widgets/lua/QTextBrowserEx.h"
#include "options/kvOptionsHolder.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

KV_USE_LOG_GROUP(guiLog::luaHelp);

namespace {

using env_t = luascript::luaEnvironment;

// A container of a label above a widget, without margins.
QWidget* labelled(const QString& title, QWidget* below, QLabel** label = nullptr) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(title);
    layout->addWidget(caption);
    if (below)
        layout->addWidget(below);
    if (label)
        *label = caption;
    return box;
}

QString parameter(const QStringList& parameters, const QString& key, const QString& defaultValue) {
    for (const QString& item : parameters) {
        const QStringList parts = item.split('=', Qt::KeepEmptyParts);
        if (parts.size() == 2 && parts[0] == key)
            return parts[1];
    }
    return defaultValue;
}

int intParameter(const QStringList& parameters, const QString& key, int defaultValue) {
    bool ok = false;
    const int value = parameter(parameters, key, QString::number(defaultValue)).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

} // namespace

luaHelpDialog::luaHelpDialog(kvApp::kvApplication* app,
                             std::shared_ptr<luascript::luaEnvironment> environment, QWidget* parent)
    : QDialog(parent), environment_(std::move(environment)), app_(app) {
    if (!environment_)
        environment_ = std::make_shared<luascript::luaEnvironment>(true);
    buildWindow();
    fillModuleList();
    connect(modList_, &QListWidget::currentItemChanged, this, &luaHelpDialog::modListItemChanged);
    connect(objList_, &QListWidget::currentItemChanged, this, &luaHelpDialog::objListItemChanged);
    helpTexts_ = loadHelpTexts(":/luaHelp.txt");
    const QString index = "mod:idx=-2";
    goToUrl(index);
    pushHistory(index);
}

luaHelpDialog::~luaHelpDialog() = default;

void luaHelpDialog::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    setWindowTitle(tr("Lua integrated objects description"));
    setMinimumSize(800, 480);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const int w = static_cast<int>(option("lua.helpdlg.w", 800));
    const int h = static_cast<int>(option("lua.helpdlg.h", 480));
    QPoint centre;
    if (parentWidget())
        centre = parentWidget()->geometry().center();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        centre = screen->availableGeometry().center();
    setGeometry(centre.x() - w / 2, centre.y() - h / 2, w, h);

    hSplit_ = new QSplitter(Qt::Horizontal);
    hSplit_->setObjectName("hSplit");
    hSplit_->setOpaqueResize(true);
    hSplit_->setChildrenCollapsible(false);
    layout->addWidget(hSplit_);
    vSplit_ = new QSplitter(Qt::Vertical);
    vSplit_->setObjectName("vSplit");
    vSplit_->setOpaqueResize(true);
    vSplit_->setChildrenCollapsible(false);
    hSplit_->addWidget(vSplit_);

    modList_ = new QListWidget;
    modList_->setObjectName("modList");
    objList_ = new QListWidget;
    objList_->setObjectName("objList");
    // Long names are never cut: the lists scroll sideways instead.
    for (QListWidget* list : {modList_, objList_}) {
        list->setTextElideMode(Qt::ElideNone);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    vSplit_->addWidget(labelled(tr("Modules list"), modList_));
    vSplit_->addWidget(labelled(tr("Objects list"), objList_));

    auto* toolBar = new QToolBar;
    browser_ = new QTextBrowserEx;
    browser_->setObjectName("text");
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    QWidget* helpSide = labelled(tr("Help information"), nullptr);
    helpSide->layout()->addWidget(toolBar);
    helpSide->layout()->addWidget(browser_);
    hSplit_->addWidget(helpSide);

    backButton_ = new QToolButton;
    backButton_->setText(tr("Back"));
    backButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backButton_->setIcon(QIcon(":/images/back128.png"));
    forwardButton_ = new QToolButton;
    forwardButton_->setText(tr("Forward"));
    forwardButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    forwardButton_->setIcon(QIcon(":/images/fwd128.png"));
    toolBar->addWidget(backButton_);
    toolBar->addWidget(forwardButton_);
    auto* searchBox = new QWidget;
    searchBox->setMaximumWidth(200);
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->addWidget(new QLabel(tr("Search:")));
    searchField_ = new QLineEdit;
    searchLayout->addWidget(searchField_);
    toolBar->addWidget(searchBox);
    updateHistoryButtons();

    connect(browser_, &QTextBrowser::anchorClicked, this, &luaHelpDialog::browserLinkClicked);
    connect(browser_, &QTextBrowserEx::backFwd, this, &luaHelpDialog::backFwd);
    connect(backButton_, &QToolButton::pressed, this, &luaHelpDialog::backward);
    connect(forwardButton_, &QToolButton::pressed, this, &luaHelpDialog::forward);
    connect(searchField_, &QLineEdit::textChanged, this, &luaHelpDialog::srchTextChanged);
}

void luaHelpDialog::fillModuleList() {
    auto* all = new QListWidgetItem(tr("<All locations>"));
    all->setData(Qt::UserRole, -2);
    modList_->addItem(all);
    const std::vector<std::string>& modules = environment_->modules();
    for (size_t i = 0; i < modules.size(); ++i) {
        auto* item = new QListWidgetItem(modules[i].empty() ? tr("<Global context>")
                                                            : QString::fromStdString(modules[i]));
        item->setData(Qt::UserRole, static_cast<int>(i));
        modList_->addItem(item);
    }
}

int64_t luaHelpDialog::option(const char* key, int64_t defaultValue) const {
    const auto options = app_ ? app_->getOptions() : nullptr;
    return options ? options->getLLongOr(key, defaultValue) : defaultValue;
}

luaHelpDialog::helpTexts_t luaHelpDialog::loadHelpTexts(const QString& fileName) {
    helpTexts_t texts;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    for (QByteArray bytes = file.readLine(); !bytes.isEmpty(); bytes = file.readLine()) {
        const QString line = QString::fromUtf8(bytes);
        const int mark = line.indexOf(">>");
        if (mark < 0)
            continue;
        texts[line.left(mark).trimmed().toStdString()] = line.mid(mark + 2).trimmed();
    }
    return texts;
}

QString luaHelpDialog::helpData(const std::string& key) {
    QString& stored = helpTexts_[key];
    const QString text = stored;
    if (text.isEmpty()) {
        // Reported once: later lookups find the blank.
        stored = " ";
        KVLOGO_V << "Help text not found for: " << key;
    }
    return text;
}

std::string luaHelpDialog::kindKeyPrefix(const object_t& object) {
    switch (object.kind) {
    case env_t::Method:
        return "method:";
    case env_t::Property:
        return "prop:";
    case env_t::Indexer:
        return "idx:";
    default:
        return "const:";
    }
}

std::string luaHelpDialog::helpKey(int moduleIndex, int classIndex, const object_t* object) const {
    if (object) {
        moduleIndex = object->moduleIndex;
        classIndex = object->classIndex;
    }
    const auto& modules = environment_->modules();
    const auto& classes = environment_->classes();
    std::string key;
    if (moduleIndex >= 0 && size_t(moduleIndex) < modules.size())
        key = modules[size_t(moduleIndex)];
    if (classIndex >= 0 && size_t(classIndex) < classes.size() && !classes[size_t(classIndex)].name.empty()) {
        if (!key.empty())
            key += '.';
        key += classes[size_t(classIndex)].name;
    }
    if (object) {
        if (!key.empty())
            key += object->kind == env_t::Method ? ':' : '.';
        key += object->item.name;
    }
    return key;
}

bool luaHelpDialog::goToUrl(const QString& url) {
    const QStringList parts = url.split(':', Qt::SkipEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 2)
        return false;
    const QStringList parameters = parts[1].split(',', Qt::KeepEmptyParts);
    const QString& scheme = parts[0];
    if (scheme == "obj") {
        const int module = intParameter(parameters, "mod", -1);
        const int classIndex = intParameter(parameters, "claidx", -1);
        const QString name = parameter(parameters, "name", QString());
        if (!name.isEmpty())
            showObjectPage(name, module, classIndex);
    } else if (scheme == "class") {
        const QString name = parameter(parameters, "claname", QString());
        const int module = intParameter(parameters, "mod", -1);
        if (!name.isEmpty())
            showClassPage(name, module);
    } else if (scheme == "grp") {
        const int index = intParameter(parameters, "idx", -1);
        if (index >= 0)
            showGroupPage(index);
    } else if (scheme == "mod") {
        showModulePage(intParameter(parameters, "idx", -1));
    } else {
        return false;
    }
    return true;
}

void luaHelpDialog::browserLinkClicked(const QUrl& link) {
    const QString text = link.toString();
    if (goToUrl(text))
        pushHistory(text);
    else if (text.contains("https://"))
        QDesktopServices::openUrl(link);
    else
        QMessageBox::information(this, "Clicked:", text, QMessageBox::Ok);
}

void luaHelpDialog::pushHistory(const QString& link) {
    if (history_.empty()) {
        history_.push_back(link);
        historyIndex_ = 0;
        return;
    }
    ++historyIndex_;
    history_.resize(historyIndex_ + 1);
    history_[historyIndex_] = link;
    updateHistoryButtons();
}

void luaHelpDialog::updateHistoryButtons() {
    const size_t length = history_.size();
    backButton_->setEnabled(length > 0 && historyIndex_ > 0 && historyIndex_ < length);
    forwardButton_->setEnabled(length > 0 && historyIndex_ + 1 < length);
}

void luaHelpDialog::backward() {
    if (!history_.empty() && historyIndex_ > 0 && historyIndex_ < history_.size()) {
        --historyIndex_;
        goToUrl(history_[historyIndex_]);
    }
    updateHistoryButtons();
}

void luaHelpDialog::forward() {
    if (!history_.empty() && historyIndex_ + 1 < history_.size()) {
        ++historyIndex_;
        goToUrl(history_[historyIndex_]);
    }
    updateHistoryButtons();
}

void luaHelpDialog::backFwd(bool back) {
    if (back)
        backward();
    else
        forward();
}

void luaHelpDialog::modListItemChanged(QListWidgetItem* item) {
    const int module = item ? item->data(Qt::UserRole).toInt() : -1;
    objList_->clear();
    const auto& objects = environment_->objects();
    const auto& classes = environment_->classes();
    for (size_t i = 0; i < objects.size(); ++i) {
        const object_t& object = objects[i];
        if (object.kind == env_t::Indexer || (module >= -1 && object.moduleIndex != module))
            continue;
        const bool hasClass = object.classIndex >= 0 && size_t(object.classIndex) < classes.size() &&
                              !classes[size_t(object.classIndex)].name.empty();
        const QString className =
            hasClass ? QString::fromStdString(classes[size_t(object.classIndex)].name) : tr("<no-class>");
        const QString separator = hasClass ? (object.kind == env_t::Method ? ":" : ".") : " ";
        auto* entry =
            new QListWidgetItem(QString("%1%2%3 [%4]")
                                    .arg(className, separator, QString::fromStdString(object.item.name),
                                         QString::fromStdString(object.item.type)));
        entry->setData(Qt::UserRole, static_cast<int>(i));
        // A name wider than the list scrolls and shows whole in its tool tip.
        entry->setToolTip(entry->text());
        objList_->addItem(entry);
    }
    objList_->sortItems(Qt::AscendingOrder);
    showModulePage(module);
}

void luaHelpDialog::objListItemChanged(QListWidgetItem* item) {
    if (!item)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    const auto& objects = environment_->objects();
    if (index < 0 || size_t(index) >= objects.size())
        return;
    const object_t& object = objects[size_t(index)];
    showObjectPage(QString::fromStdString(object.item.name), object.moduleIndex, object.classIndex);
}

void luaHelpDialog::srchTextChanged(const QString& txt) {
    if (!txt.isEmpty())
        showSearchResults(txt);
}

void luaHelpDialog::showEvent(QShowEvent*) {
    // The placement made at construction stays: QDialog's own handling would move the window.
    hSplit_->setSizes(
        {static_cast<int>(option("lua.helpdlg.hs1", 240)), static_cast<int>(option("lua.helpdlg.hs2", 550))});
    vSplit_->setSizes(
        {static_cast<int>(option("lua.helpdlg.vs1", 240)), static_cast<int>(option("lua.helpdlg.vs2", 240))});
}

void luaHelpDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    const auto options = app_ ? app_->getOptions() : nullptr;
    if (!options)
        return;
    const QList<int> hSizes = hSplit_->sizes();
    const QList<int> vSizes = vSplit_->sizes();
    if (hSizes.size() >= 2) {
        options->setLLong("lua.helpdlg.hs1", hSizes[0]);
        options->setLLong("lua.helpdlg.hs2", hSizes[1]);
    }
    if (vSizes.size() >= 2) {
        options->setLLong("lua.helpdlg.vs1", vSizes[0]);
        options->setLLong("lua.helpdlg.vs2", vSizes[1]);
    }
    options->setLLong("lua.helpdlg.w", geometry().width());
    options->setLLong("lua.helpdlg.h", geometry().height());
}
