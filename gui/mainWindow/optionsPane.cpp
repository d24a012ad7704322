#include "gui/mainWindow/optionsPane.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/optionsGroupPage.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int columnMargin = 4;
constexpr int resultPanelHeight = 100;
constexpr int treeMinimumWidth = 200;
constexpr int pageMinimumWidth = 300;
constexpr int64_t defaultTreeWidth = 200;
constexpr int64_t defaultPageWidth = 600;

} // namespace

optionsPane::optionsPane(kvApp::kvApplication& application,
                         std::shared_ptr<formats::formatsHostKeeper> formats)
    : app_(application), formats_(std::move(formats)) {}

optionsPane::~optionsPane() = default;

QString optionsPane::title() const {
    return tr("Options");
}

QWidget* optionsPane::buildPage(QWidget* parent) {
    if (!page_)
        page_ = new QWidget(parent);
    return page_;
}

void optionsPane::buildOptionsPane() {
    if (tree_) {
        tree_->refreshItems();
        tree_->clickSelected();
        return;
    }
    auto* paneLayout = new QHBoxLayout(page_);
    // The columns keep margins of their own; the pane's would only take
    // room from the tree's names at the window's minimum size.
    paneLayout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, page_);
    splitter_->setOpaqueResize(true);
    splitter_->setChildrenCollapsible(false);
    paneLayout->addWidget(splitter_);

    auto* left = new QWidget(splitter_);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
    auto* tools = new QToolBar(left);
    const std::pair<const char*, const char*> toolButtons[] = {
        {QT_TRANSLATE_NOOP("mainWindowWidget", "Export settings..."), ":/images/save256.ico"},
        {QT_TRANSLATE_NOOP("mainWindowWidget", "Import options..."), ":/images/open256.png"},
        {QT_TRANSLATE_NOOP("mainWindowWidget", "Copy options..."), ":/images/fwd128.png"},
        {QT_TRANSLATE_NOOP("mainWindowWidget", "Change configuration..."), ":/images/operations.png"}};
    for (const auto& [text, icon] : toolButtons) {
        auto* button = new QToolButton(tools);
        button->setText(QCoreApplication::translate("mainWindowWidget", text));
        button->setToolTip(QCoreApplication::translate("mainWindowWidget", text));
        button->setIcon(QIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Their actions are not defined yet: the buttons only show.
        QObject::connect(button, &QToolButton::clicked, button, [] {});
        tools->addWidget(button);
    }
    leftLayout->addWidget(tools);
    leftLayout->addWidget(new QLabel(tr("Category tree"), left));
    tree_ = new widgetConfigTreeWidget(left, true);
    tree_->setFormats(app_, formats_);
    // The column is as wide as the tree's widest page name (its size hint)
    // and never narrower than this.
    leftLayout->addItem(new QSpacerItem(treeMinimumWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    tree_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    leftLayout->addWidget(tree_);
    if (const auto configuration = app_.getConfiguration()) {
        tree_->addConfigSet(configuration->getDescriptorsByIndex(0, kvOptions::ownerApplication));
        for (const int kind : {int(kvOptions::ownerMeteoSession), int(kvOptions::ownerHardware)})
            for (size_t i = 0; i < configuration->getConfigurationsCount(kind); ++i)
                tree_->addConfigSet(configuration->getDescriptorsByIndex(i, kind));
    }
    splitter_->addWidget(left);

    auto* right = new QWidget(splitter_);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
    auto* searchBar = new QToolBar(right);
    searchBar->addWidget(new QLabel(tr("Options search:"), searchBar));
    search_ = new QLineEdit(searchBar);
    searchBar->addWidget(search_);
    rightLayout->addWidget(searchBar);
    resultPanel_ = new QWidget(page_);
    resultPanel_->hide();
    resultPanel_->setFixedHeight(resultPanelHeight);
    auto* resultLayout = new QHBoxLayout(resultPanel_);
    resultLayout->setContentsMargins(1, 1, 1, 1);
    resultLayout->setSpacing(0);
    resultList_ = new QListWidget(resultPanel_);
    resultLayout->addWidget(resultList_);
    auto* close = new QPushButton(tr("[X]"), resultPanel_);
    resultLayout->addWidget(close);
    rightLayout->addWidget(resultPanel_);
    pathLabel_ = new QLabel(right);
    // A deep page's path wraps rather than widen the column past the room
    // the tree's names need.
    pathLabel_->setWordWrap(true);
    rightLayout->addWidget(pathLabel_);
    optionPage_ = new widgetConfiguratorPage();
    optionPage_->setApplication(&app_);
    optionPage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    optionPage_->setMinimumWidth(pageMinimumWidth);
    rightLayout->addWidget(optionPage_);
    groupPage_ = new optionsGroupPage(*tree_, right);
    groupPage_->hide();
    rightLayout->addWidget(groupPage_);
    splitter_->addWidget(right);

    QObject::connect(tree_, &widgetConfigTreeWidget::onSelectConfigDir, optionPage_,
                     &widgetConfiguratorPage::rebuildPageSlot);
    QObject::connect(optionPage_, &widgetConfiguratorPage::afterChangedAnything, tree_,
                     &widgetConfigTreeWidget::onConfigChangedOnPage);
    QObject::connect(tree_, &widgetConfigTreeWidget::onSelectConfigDir, pathLabel_,
                     [this](std::shared_ptr<kvOptions::kvOptDescriptors> set, std::string path) {
                         std::string matched;
                         pathLabel_->setText(tree_->itemPath(set->ownerId(), path, matched));
                         // A folder that only groups pages lists them instead of an empty page.
                         const bool group = set && groupPage_->showFolder(*set, tree_->currentConfigItem());
                         optionPage_->setVisible(!group);
                         groupPage_->setVisible(group);
                     });
    QObject::connect(search_, &QLineEdit::textChanged, search_,
                     [this](const QString& text) { searchOptions(text); });
    QObject::connect(resultList_, &QListWidget::currentItemChanged, resultList_,
                     [this](QListWidgetItem* item, QListWidgetItem*) { jumpTo(item); });
    QObject::connect(close, &QPushButton::clicked, resultPanel_, &QWidget::hide);

    int64_t treeWidth = defaultTreeWidth, pageWidth = defaultPageWidth;
    if (const auto options = app_.getOptions()) {
        treeWidth = options->getLLong(treeWidthKey, defaultTreeWidth);
        pageWidth = options->getLLong(pageWidthKey, defaultPageWidth);
    }
    // A wider pane widens the page, whose captions need the room; the tree
    // keeps the width its names need.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // A stored width narrower than the tree's names gives way to them.
    treeWidth = std::max<int64_t>(treeWidth, left->minimumSizeHint().width());
    const int room = page_->width() - splitter_->handleWidth() - 2 * paneLayout->contentsMargins().left();
    splitter_->setSizes({static_cast<int>(treeWidth), std::max(static_cast<int>(pageWidth), room - static_cast<int>(treeWidth))});
    // The pane opens on a page, not on an empty one.
    tree_->selectFirstPage();
}

void optionsPane::jumpTo(QListWidgetItem* item) {
    if (!item || !tree_)
        return;
    tree_->selectConfigPath(item->data(pathRole).toString(), item->data(ownerRole).toString());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    optionPage_->highlightOption(item->data(keyRole).toString().toStdString());
}

void optionsPane::searchOptions(const QString& text) {
    results_.clear();
    if (!tree_ || !resultPanel_)
        return;
    if (text.size() < shortestSearch) {
        resultPanel_->hide();
        return;
    }
    const auto contains = [&text](const QString& s) { return s.contains(text, Qt::CaseInsensitive); };
    for (const auto& set : tree_->configSets()) {
        if (!set)
            continue;
        const auto guard = set->lockRead();
        for (const auto& d : set->descriptors()) {
            if (!d)
                continue;
            const QString caption = translatedText(d->ownerClass(), d->caption());
            bool hit = contains(caption);
            // A secret is never found by its value, or typing would reveal it
            // one character at a time.
            if (!hit && !d->isPassword())
                hit = contains(QString::fromStdString(set->getValueText(d)));
            if (!hit && (d->rebuildChoices() || d->choicesCount() > 0)) {
                for (size_t i = 0; i < d->choicesCount() && !hit; ++i) {
                    std::string value, choiceCaption, context;
                    if (d->getChoice(i, value, choiceCaption, context))
                        hit = contains(translatedText(d->ownerClass(), choiceCaption));
                }
            }
            if (hit)
                results_.push_back({set, d->shortKey(), caption, d->page()});
        }
    }
    if (results_.empty()) {
        searchOptions(QString());
        return;
    }
    const QSignalBlocker quiet(resultList_);
    resultList_->clear();
    for (const searchResult_t& result : results_) {
        std::string matched;
        const QString path = tree_->itemPath(result.set->ownerId(), result.page, matched);
        auto* item = new QListWidgetItem(path + "  >> " + result.caption, resultList_);
        item->setData(pathRole, QString::fromStdString(matched));
        item->setData(ownerRole, QString::fromStdString(result.set->ownerId()));
        item->setData(keyRole, QString::fromStdString(result.shortKey));
    }
    resultPanel_->show();
}

void optionsPane::left() {
    if (app_.saveConfiguration())
        return;
    QWidget* parent = page_ ? page_->window() : nullptr;
    msgBox::create(parent)->critical(parent, tr("Options error"), tr("Can not save options"), msgBox::Ok,
                                     msgBox::Ok);
}

void optionsPane::saveOptionsPaneSizes() {
    sizesSaved_ = true;
    if (!splitter_)
        return;
    const QList<int> sizes = splitter_->sizes();
    const auto options = app_.getOptions();
    if (!options || sizes.size() < 2)
        return;
    options->setLLong(treeWidthKey, sizes[0]);
    options->setLLong(pageWidthKey, sizes[1]);
}
