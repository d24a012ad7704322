#pragma once
// The Options pane: the configuration tree of every set of the program (the
// application's, each meteo session's, each hardware set's) beside the
// option page of the chosen folder, with a search that finds options by
// caption, value or choice caption and jumps to them. Built when first
// shown, refreshed when shown again; leaving it saves the configuration.
#include "gui/mainWindow/mainWindowPane.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class optionsGroupPage;
class widgetConfigTreeWidget;
class widgetConfiguratorPage;

namespace formats {
class formatsHostKeeper;
}
namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
}

class optionsPane : public mainWindowPane {
    Q_DECLARE_TR_FUNCTIONS(optionsPane)
public:
    // Options of the split between tree and page.
    static constexpr const char* treeWidthKey = "gui.opt.sz.tree";
    static constexpr const char* pageWidthKey = "gui.opt.sz.page";
    // Item data of a search hit: the tree path of its page, the owner id of
    // its set, its short key.
    static constexpr int pathRole = -1;
    static constexpr int ownerRole = -2;
    static constexpr int keyRole = -3;
    // Shorter search texts find nothing.
    static constexpr int shortestSearch = 3;

    struct searchResult_t {
        std::shared_ptr<kvOptions::kvOptDescriptors> set;
        std::string shortKey;
        QString caption;
        std::string page;
    };

    // formats: the tree re-registers the format tables' row editors with it.
    optionsPane(kvApp::kvApplication& application, std::shared_ptr<formats::formatsHostKeeper> formats);
    ~optionsPane() override;
    optionsPane(const optionsPane&) = delete;
    optionsPane& operator=(const optionsPane&) = delete;

    QString title() const override;
    QWidget* buildPage(QWidget* parent) override;
    QWidget* page() const override { return page_; }
    void selected() override { buildOptionsPane(); }
    // Saves the configuration; a failure is reported to the operator.
    void left() override;

    // Builds the tree and page on the first call, refreshes them afterwards.
    void buildOptionsPane();
    void searchOptions(const QString& text);
    // Once, at the close the tasks agreed to.
    void saveOptionsPaneSizes();
    bool sizesSaved() const { return sizesSaved_; }

    widgetConfigTreeWidget* tree() const { return tree_; }
    widgetConfiguratorPage* optionPage() const { return optionPage_; }
    // Shown in the option page's place for a folder that only groups pages.
    optionsGroupPage* groupPage() const { return groupPage_; }
    QLineEdit* searchField() const { return search_; }
    QWidget* resultPanel() const { return resultPanel_; }
    QListWidget* resultList() const { return resultList_; }
    QLabel* pathLabel() const { return pathLabel_; }
    const std::vector<searchResult_t>& results() const { return results_; }

private:
    void jumpTo(QListWidgetItem* item);

    kvApp::kvApplication& app_;
    const std::shared_ptr<formats::formatsHostKeeper> formats_;
    QWidget* page_ = nullptr;
    QSplitter* splitter_ = nullptr;
    widgetConfigTreeWidget* tree_ = nullptr;
    widgetConfiguratorPage* optionPage_ = nullptr;
    optionsGroupPage* groupPage_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* resultPanel_ = nullptr;
    QListWidget* resultList_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    std::vector<searchResult_t> results_;
    bool sizesSaved_ = false;
};
