#include "gui/guiUtils/fileChooser.h"

#include "gui/guiUtils/entryWidth.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// The toolkit's dialog gives its columns fixed widths measured on English
// samples, its side bar and its boxes less than their entries need. Fits
// them to what they show: the columns to their titles and to the entries of
// each folder listed, widening the dialog while it opens so that they all
// show; the side bar and the filter box never narrower than their entries;
// the folder box, which shortens a long path in its middle, gives the whole
// path as its tool tip.
void fitWhole(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>("treeView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!view || !files)
        return; // the desktop's own dialog
    // Grows the dialog only until the first folder is listed: afterwards the
    // size is the operator's.
    auto opening = std::make_shared<bool>(true);
    auto* fit = new QTimer(&dialog);
    fit->setSingleShot(true);
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, &dialog, [&dialog, view, opening] {
        QHeaderView& header = *view->header();
        const QAbstractItemView& items = *view; // the view's measure of its entries is public here
        int total = 0;
        for (int column = 0; column < header.count(); ++column) {
            if (header.isSectionHidden(column))
                continue;
            const int needs = std::max(items.sizeHintForColumn(column), header.sectionSizeHint(column));
            if (header.sectionSize(column) < needs)
                header.resizeSection(column, needs);
            total += header.sectionSize(column);
        }
        if (!*opening)
            return;
        const int missing = total - view->viewport()->width();
        const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
        if (missing > 0 && screen)
            dialog.resize(std::min(dialog.width() + missing, screen->availableGeometry().width()),
                          dialog.height());
    });
    const auto fitLater = [fit] { fit->start(); };
    QObject::connect(files, &QFileSystemModel::directoryLoaded, fit, [fit, opening] {
        fit->start();
        // The folder the dialog opens in is listed; the fit still to run widens it once more.
        QObject::connect(fit, &QTimer::timeout, fit, [opening] { *opening = false; });
    });
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, fit, fitLater);
    QObject::connect(view->model(), &QAbstractItemModel::layoutChanged, fit, fitLater);
    fitLater();

    if (auto* sidebar = dialog.findChild<QListView*>("sidebar")) {
        const auto fitSidebar = [sidebar] {
            const QAbstractItemView& places = *sidebar;
            sidebar->setMinimumWidth(places.sizeHintForColumn(0) + 2 * sidebar->frameWidth());
        };
        fitSidebar();
        QObject::connect(sidebar->model(), &QAbstractItemModel::rowsInserted, sidebar, fitSidebar);
        QObject::connect(sidebar->model(), &QAbstractItemModel::dataChanged, sidebar, fitSidebar);
    }
    if (auto* types = dialog.findChild<QComboBox*>("fileTypeCombo"))
        fitToEntries(*types);
    if (auto* folders = dialog.findChild<QComboBox*>("lookInCombo")) {
        const auto tellPath = [folders] { folders->setToolTip(folders->currentText()); };
        tellPath();
        QObject::connect(folders, &QComboBox::currentTextChanged, folders, tellPath);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, folders, tellPath);
    }
}

// The dialog run modally, as the toolkit's own static calls run it: the path
// of the first file chosen, empty when cancelled.
QString ask(QWidget* parent, const QString& caption, const QString& filter, const QString& dir,
            QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QFileDialog::Options options) {
    QFileDialog dialog(parent, caption, dir, filter);
    // The mode first: setting it clears the option to list folders only.
    dialog.setFileMode(mode);
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(accept);
    // The files' sizes and dates show; the toolkit would keep the view last chosen.
    dialog.setViewMode(QFileDialog::Detail);
    fitWhole(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QUrl chosen = dialog.selectedUrls().value(0);
    return chosen.isLocalFile() || chosen.isEmpty() ? chosen.toLocalFile() : chosen.toString();
}

} // namespace

namespace fileChooser {

QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& dir) {
    return ask(parent, caption, filter, dir, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, {});
}

QString saveFile(QWidget* parent, const QString& caption, const QString& filter, const QString& dir) {
    return ask(parent, caption, filter, dir, QFileDialog::AnyFile, QFileDialog::AcceptSave, {});
}

QString folder(QWidget* parent, const QString& caption, const QString& dir) {
    return ask(parent, caption, QString(), dir, QFileDialog::Directory, QFileDialog::AcceptOpen,
               QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace fileChooser
