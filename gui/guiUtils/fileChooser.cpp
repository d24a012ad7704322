#include "gui/guiUtils/fileChooser.h"

#include "gui/guiUtils/entryWidth.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// Where the toolkit's file list writes a file's date.
constexpr int dateColumn = 3;

// The columns of the file list as wide as their titles and the entries
// listed, the date's also as a date of wide digits the list would write;
// while the dialog opens (grow) it widens so that they all show, within the
// screen.
void fitColumns(QFileDialog& dialog, QTreeView& view, bool grow) {
    QHeaderView& header = *view.header();
    const QAbstractItemView& items = view; // the view's measure of its entries is public here
    // The list writes a file's date in the system's short form.
    const QString date = QLocale::system().toString(QDateTime(QDate(2028, 12, 28), QTime(20, 58, 58)),
                                                    QLocale::ShortFormat);
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int total = 0;
    for (int column = 0; column < header.count(); ++column) {
        if (header.isSectionHidden(column))
            continue;
        int needs = std::max(items.sizeHintForColumn(column), header.sectionSizeHint(column));
        if (column == dateColumn)
            needs = std::max(needs, view.fontMetrics().horizontalAdvance(date) + 2 * margin);
        if (header.sectionSize(column) < needs)
            header.resizeSection(column, needs);
        total += header.sectionSize(column);
    }
    const int missing = total - (view.width() - 2 * view.frameWidth());
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (grow && missing > 0 && screen)
        dialog.resize(std::min(dialog.width() + missing, screen->availableGeometry().width()), dialog.height());
}

// The toolkit's dialog gives its columns fixed widths measured on English
// samples, its side bar and its boxes less than their entries need. Fits
// them to what they show: the columns before the dialog shows and to the
// entries of each folder listed; the side bar and the filter box never
// narrower than their entries; the folder box, which shortens a long path in
// its middle, gives the whole path as its tool tip.
void fitWhole(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>("treeView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!view || !files)
        return; // the desktop's own dialog
    if (QLayout* layout = dialog.layout())
        layout->activate();
    fitColumns(dialog, *view, true);
    // Grows the dialog only until the first folder is listed: afterwards the
    // size is the operator's.
    auto opening = std::make_shared<bool>(true);
    auto listed = std::make_shared<bool>(false);
    auto* fit = new QTimer(&dialog);
    fit->setSingleShot(true);
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, &dialog, [&dialog, view, opening, listed] {
        fitColumns(dialog, *view, *opening);
        *opening = !*listed;
    });
    const auto fitLater = [fit] { fit->start(); };
    QObject::connect(files, &QFileSystemModel::directoryLoaded, fit, [fit, listed] {
        *listed = true;
        fit->start();
    });
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, fit, fitLater);
    QObject::connect(view->model(), &QAbstractItemModel::layoutChanged, fit, fitLater);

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
