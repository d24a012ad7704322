#pragma once
// The navigation half of a configuration window: one root per option
// descriptor set and below it the folders of the set's page paths ("A/B/C").
// Clicking a folder emits onSelectConfigDir with the set and the folder's
// configuration path (raw folder names, never the translated texts), which an
// option page (widgetConfiguratorPage) shows. GUI thread only.
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace kvOptions {
class kvOptDescriptors;
}

class widgetConfigTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit widgetConfigTreeWidget(QWidget* parent = nullptr);
    ~widgetConfigTreeWidget() override;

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

signals:
    void onSelectConfigDir(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, std::string pathFilter);

public slots:
    void itemClickedCT(QTreeWidgetItem* item, int column);
    // The item's configuration path into pathOut; returns its top-level item.
    QTreeWidgetItem* getParentAndPath(QTreeWidgetItem* item, std::string& pathOut);

private:
    struct entry_t {
        std::shared_ptr<kvOptions::kvOptDescriptors> configSet;
        QTreeWidgetItem* root = nullptr;
    };
    const entry_t* entryOf(QTreeWidgetItem* topLevel) const;

    std::vector<entry_t> entries_;
    bool includeRootInPath_ = false;
    QTreeWidgetItem* current_ = nullptr;
};
