#pragma once
// What the Options pane shows for a folder of the option tree that holds no
// options of its own, only other folders: each of its pages under the name
// the tree gives it, with what the page holds (its groups, or its first
// options, or the pages below it), opened by a click as in the tree.
#include <QScrollArea>

class QTreeWidgetItem;
class widgetConfigTreeWidget;

namespace kvOptions {
class kvOptDescriptors;
}

class optionsGroupPage : public QScrollArea {
    Q_OBJECT
public:
    optionsGroupPage(widgetConfigTreeWidget& tree, QWidget* parent);

    // Shows the pages of the folder, an item of the set's tree; false, and
    // nothing shown, for a folder with options of its own or none below it.
    bool showFolder(const kvOptions::kvOptDescriptors& set, QTreeWidgetItem* folder);

private:
    widgetConfigTreeWidget& tree_;
};
