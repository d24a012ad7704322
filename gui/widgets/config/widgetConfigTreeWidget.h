#pragma once
// The navigation half of a configuration window: one root per option
// descriptor set and below it the folders of the set's page paths ("A/B/C").
// Clicking a folder emits onSelectConfigDir with the set and the folder's
// configuration path (raw folder names, never the translated texts), which an
// option page (widgetConfiguratorPage) shows; a set's root, which names no
// page, emits widgetConfiguratorPage::noPage. GUI thread only.
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
}
namespace formats {
class formatsHostKeeper;
}

class widgetConfigTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    // autoRefresh: the folders follow the sets after every click and page
    // change (trees that are flattened never refresh).
    widgetConfigTreeWidget(QWidget* parent, bool autoRefresh);
    ~widgetConfigTreeWidget() override;

    // At least as wide as its widest page name at its depth, so that no name
    // is cut at the window's minimum size, whatever the language.
    QSize minimumSizeHint() const override;

    // Every click re-registers the row editors of the formats' configuration
    // tables of the application, so that tables made since get theirs;
    // without formats nothing.
    void setFormats(kvApp::kvApplication& application, std::shared_ptr<formats::formatsHostKeeper> formats) {
        application_ = &application;
        formats_ = std::move(formats);
    }

    // Adds the root and folders of one set (sorting the set first); a set
    // without a descriptor on a non-empty page adds nothing. The whole tree
    // is sorted by its shown texts afterwards.
    void addConfigSet(std::shared_ptr<kvOptions::kvOptDescriptors> configSet);
    // For windows that show one set: the roots give way to their children,
    // which then count in the configuration paths; the first top-level item
    // is selected and clicked.
    void flattenRoots();

    // The configuration path of an item (raw names joined with "/").
    QString itemConfigPath(QTreeWidgetItem* item);
    // The set holds a descriptor whose page is exactly the item's path.
    bool hasOptions(QTreeWidgetItem* item);
    // Expands its ancestors, selects it and clicks it.
    void selectItem(QTreeWidgetItem* item);
    QTreeWidgetItem* currentConfigItem() const { return current_; }

    // Brings the folders of every entry in step with the descriptors: new
    // pages get their folders at their sorted place, folders of pages gone
    // disappear. Roots stay; shown texts are not translated again.
    void refreshItems();

    // The page walk over the top-level items and their direct children.
    int countPages();
    QTreeWidgetItem* findNextPage(QTreeWidgetItem* item);
    bool hasNextPage();
    void selectFirstPage();
    void selectNextPage();
    // Selects and clicks the first item with options on that path, in the
    // root of that raw name (empty: any); false when none matched.
    bool selectConfigPath(const QString& path, const QString& rootName);
    // Clicks the first selected item again.
    void clickSelected();
    void clearAll();
    std::vector<std::shared_ptr<kvOptions::kvOptDescriptors>> configSets() const;
    // The shown path of a page of the set with that owner id ("Root/A/B"),
    // descending through every folder that holds the page, matched by whole
    // names ("A/B" holds "A/B/C", not "A/Bx"); matched gets the deepest such
    // folder's path.
    QString itemPath(const std::string& ownerId, const std::string& pagePath, std::string& matched);

signals:
    void onSelectConfigDir(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, std::string pathFilter);

public slots:
    void onConfigChangedOnPage();
    void itemClickedCT(QTreeWidgetItem* item, int column);
    // The item's configuration path into pathOut; returns its top-level item.
    QTreeWidgetItem* getParentAndPath(QTreeWidgetItem* item, std::string& pathOut);

private:
    struct entry_t {
        std::shared_ptr<kvOptions::kvOptDescriptors> configSet;
        QTreeWidgetItem* root = nullptr;
    };
    const entry_t* entryOf(QTreeWidgetItem* topLevel) const;
    // Walks the page's folders from root, making the missing ones; a refresh
    // stamps what it walked and sorts the children a new folder joined.
    void walkPage(QTreeWidgetItem* root, const std::string& page, const std::string& context,
                  const std::string& setClass, bool stamp);
    void pruneUnmarked(QTreeWidgetItem* item);
    bool matchPath(QTreeWidgetItem* item, const std::string& path);

    const bool autoRefresh_;
    int refreshGeneration_ = 0;
    kvApp::kvApplication* application_ = nullptr;
    std::shared_ptr<formats::formatsHostKeeper> formats_;
    std::vector<entry_t> entries_;
    bool includeRootInPath_ = false;
    QTreeWidgetItem* current_ = nullptr;
};
