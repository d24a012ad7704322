#include "gui/mainWindow/optionsGroupPage.h"

#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"

#include <QCommandLinkButton>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <string>

namespace {

// More would make a line the reader skims rather than reads.
constexpr int listedAtMost = 6;
constexpr int pageMargin = 10;

// What the page at that path holds, as its own page names it: the titles of
// its groups, else the captions of its options; then the pages below it.
QString contents(const kvOptions::kvOptDescriptors& set, const std::string& path, QTreeWidgetItem& item) {
    QStringList groups;
    QStringList captions;
    {
        const auto guard = set.lockRead();
        for (const auto& d : set.descriptors()) {
            if (!d || d->page() != path)
                continue;
            if (!d->groupTitle().empty()) {
                const QString group = translatedText(d->ownerClass(), d->groupTitle());
                if (!groups.contains(group))
                    groups << group;
            } else if (!d->caption().empty()) {
                captions << translatedText(d->ownerClass(), d->caption());
            }
        }
    }
    QStringList listed = groups.isEmpty() ? captions : groups;
    for (int i = 0; i < item.childCount(); ++i)
        listed << item.child(i)->text(0);
    listed.removeDuplicates();
    if (listed.size() > listedAtMost) {
        listed = listed.mid(0, listedAtMost);
        listed << QStringLiteral("…");
    }
    return listed.join(QStringLiteral(", "));
}

} // namespace

optionsGroupPage::optionsGroupPage(widgetConfigTreeWidget& tree, QWidget* parent)
    : QScrollArea(parent), tree_(tree) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool optionsGroupPage::showFolder(const kvOptions::kvOptDescriptors& set, QTreeWidgetItem* folder) {
    if (!folder || folder->childCount() == 0 || tree_.hasOptions(folder))
        return false;
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* page = folder->child(i);
        const std::string path = tree_.itemConfigPath(page).toStdString();
        auto* button = new QCommandLinkButton(page->text(0), contents(set, path, *page), content);
        // Queued: choosing a page rebuilds this one, and the button with it.
        // The page is found again by its path, as the tree may have renewed
        // its folders since; roots stay.
        QTreeWidgetItem* root = page;
        while (root->parent())
            root = root->parent();
        connect(
            button, &QCommandLinkButton::clicked, this,
            [this, root, path = QString::fromStdString(path)] {
                for (QTreeWidgetItemIterator it(root); *it; ++it) {
                    if ((*it)->parent() == nullptr && *it != root)
                        return; // past the root's folders
                    if (tree_.itemConfigPath(*it) == path) {
                        tree_.selectItem(*it);
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // The previous folder's buttons go with their widget.
    setWidget(content);
    return true;
}
