// A gallery of the styled toolkit widgets, the program's small widgets, its
// menu and notification icons, shown on a display in each design and saved
// as a screenshot for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/orientablePushButton.h"
#include "gui/guiUtils/qHeaderViewCustom.h"
#include "gui/guiUtils/qStyleBoxes.h"
#include "gui/guiUtils/signalWidgets.h"
#include "gui/guiUtils/widgetRoller.h"
#include "gui/guiUtils/widgetSwitch.h"

#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QWidget* iconGrid() {
    auto* box = new QGroupBox("Menu icons 0-36, notification icons");
    auto* grid = new QGridLayout(box);
    const DesignConfig& design = DesignConfig::instance();
    for (int icon = 0; icon <= 36; ++icon) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap(design.menuIconPath(static_cast<size_t>(icon))));
        label->setToolTip(QString::number(icon));
        grid->addWidget(label, icon / 13, icon % 13);
    }
    const std::pair<int32_t, int32_t> kinds[] = {{0, 6}, {2, 7}, {1, 8}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    int column = 0;
    for (const auto& kind : kinds) {
        auto* label = new QLabel;
        const QString path = QString::fromStdString(design.design()->notificationIconPath(kind));
        label->setPixmap(QPixmap(path).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        grid->addWidget(label, 3, column++, 1, 2);
        ++column;
    }
    return box;
}

QWidget* controls() {
    auto* box = new QGroupBox("Controls");
    auto* grid = new QGridLayout(box);
    auto* normal = new QPushButton("Button");
    auto* preferred = new QPushButton("Default");
    preferred->setDefault(true);
    auto* disabled = new QPushButton("Disabled");
    disabled->setEnabled(false);
    grid->addWidget(normal, 0, 0);
    grid->addWidget(preferred, 0, 1);
    grid->addWidget(disabled, 0, 2);
    auto* enums = new QHBoxLayout;
    for (const char* text : {"Auto", "Manual", "Off"}) {
        auto* button = new QPushButton(text);
        button->setObjectName("enumBtn");
        button->setCheckable(true);
        button->setChecked(QString(text) == "Manual");
        enums->addWidget(button);
    }
    grid->addLayout(enums, 1, 0, 1, 3);
    auto* checked = new QCheckBox("Checked");
    checked->setChecked(true);
    auto* partly = new QCheckBox("Partly");
    partly->setTristate(true);
    partly->setCheckState(Qt::PartiallyChecked);
    auto* off = new QCheckBox("Disabled");
    off->setEnabled(false);
    grid->addWidget(checked, 2, 0);
    grid->addWidget(partly, 2, 1);
    grid->addWidget(off, 2, 2);
    auto* radioOn = new QRadioButton("Radio on");
    radioOn->setChecked(true);
    grid->addWidget(radioOn, 3, 0);
    grid->addWidget(new QRadioButton("Radio off"), 3, 1);
    grid->addWidget(new QColorBox, 4, 0, 1, 2);
    auto* lines = new QLineTypeBox;
    lines->setCurrentLineType({2, 2});
    grid->addWidget(lines, 4, 2);
    grid->addWidget(new QLineEdit("Line edit 21.25"), 5, 0, 1, 2);
    auto* spin = new QDoubleSpinBox;
    spin->setMaximum(2000);
    spin->setValue(1013.25);
    grid->addWidget(spin, 5, 2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    grid->addWidget(slider, 6, 0, 1, 2);
    auto* progress = new QProgressBar;
    progress->setValue(65);
    grid->addWidget(progress, 6, 2);
    auto* labels = new QHBoxLayout;
    for (int kind = 0; kind < 3; ++kind) {
        auto* label = new QLabel(kind == 0 ? "Ok" : kind == 1 ? "Warning" : "Error");
        const DesignConfig& design = DesignConfig::instance();
        if (kind == 0)
            design.setLabelStyleOk(label);
        else if (kind == 1)
            design.setLabelStyleWarning(label);
        else
            design.setLabelStyleError(label);
        labels->addWidget(label);
    }
    grid->addLayout(labels, 7, 0, 1, 3);
    return box;
}

QWidget* views() {
    auto* tabs = new QTabWidget;
    auto* tree = new QTreeView;
    auto* treeModel = new QStandardItemModel(tree);
    treeModel->setHorizontalHeaderLabels({"Session", "State"});
    for (int s = 0; s < 2; ++s) {
        auto* session = new QStandardItem(QString("msess%1").arg(s));
        for (const char* part : {"Telemetry", "Special points", "Archive"})
            session->appendRow({new QStandardItem(part), new QStandardItem(s == 0 ? "flyup" : "prep")});
        treeModel->appendRow({session, new QStandardItem(s == 0 ? "flyup" : "prep")});
    }
    tree->setModel(treeModel);
    tree->expandAll();
    tree->resizeColumnToContents(0);
    tree->setCurrentIndex(treeModel->index(1, 0, treeModel->index(0, 0)));
    auto* table = new QTableView;
    auto* tableModel = new QStandardItemModel(30, 4, table);
    tableModel->setHorizontalHeaderLabels({"Geopotential height", "Temp", "Rel humidity", "Pressure calculated"});
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 4; ++c)
            tableModel->setItem(r, c, new QStandardItem(QString::number(r * 100 + c * 7.5)));
    table->setModel(tableModel);
    auto* header = new QHeaderViewCustom(Qt::Horizontal);
    table->setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Stretch);
    table->selectRow(2);
    tabs->addTab(table, "Table");
    auto* edit = new QTextEditExtended;
    edit->setPlainText("-- a script\nlocal t = 21.25\nprint(t)");
    tabs->addTab(edit, "Text");
    tabs->setCurrentIndex(0);
    auto* split = new QSplitter;
    split->addWidget(tree);
    split->addWidget(tabs);
    split->setSizes({300, 680});
    return split;
}

QWidget* smallWidgets() {
    auto* box = new QGroupBox("Small widgets");
    auto* row = new QHBoxLayout(box);
    auto* logo = new ClickableLabel;
    logo->setPixmap(QPixmap(":/images/logobig.png").scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(logo);
    auto* turned = new OrientablePushButton("Turned");
    turned->setMinimumLength(80);
    row->addWidget(turned);
    auto* roller = new widgetRoller;
    roller->setFixedSize(96, 96);
    roller->rotateBy(35);
    row->addWidget(roller);
    auto* locked = new widgetRoller;
    locked->setFixedSize(64, 64);
    locked->setLocked(true);
    row->addWidget(locked);
    for (int position : {0, 1}) {
        auto* toggle = new widgetSwitch;
        toggle->setImage(":/images/agc.png", 1, 2, 0);
        toggle->fitToImage();
        toggle->setPosition(position, false);
        row->addWidget(toggle);
    }
    auto* inactive = new widgetSwitch;
    inactive->setImage(":/images/agc.png", 1, 2, 0);
    inactive->fitToImage();
    inactive->setPosition(1, false);
    inactive->setInactive(true);
    row->addWidget(inactive);
    row->addStretch();
    return box;
}

std::unique_ptr<QMainWindow> makeGallery() {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle("Gallery");
    auto* bar = window->menuBar();
    bar->addMenu("Application");
    bar->addMenu("View");
    auto* tools = window->addToolBar("Tools");
    const DesignConfig& design = DesignConfig::instance();
    for (size_t icon : {20u, 19u, 23u, 24u, 26u, 27u, 28u, 29u})
        tools->addAction(QIcon(design.menuIconPath(icon)), QString::number(icon));
    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    grid->addWidget(iconGrid(), 0, 0);
    grid->addWidget(smallWidgets(), 1, 0);
    grid->addWidget(controls(), 0, 1, 2, 1);
    grid->addWidget(views(), 2, 0, 1, 2);
    auto* mapBar = new QMenuBar;
    mapBar->setObjectName("mapBar");
    mapBar->addMenu("Map source");
    mapBar->addMenu("Zoom");
    grid->addWidget(mapBar, 3, 0, 1, 2);
    window->setCentralWidget(central);
    window->statusBar()->showMessage("Status bar");
    window->resize(1000, 760);
    return window;
}

std::string designName(const ::testing::TestParamInfo<int>& info) {
    return info.param == DesignConfig::designDarkIndex ? "dark" : "light";
}

// Shots in one design; the stored design comes back afterwards.
class GalleryScreenshot : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { DesignConfig::instance().loadFromOptions(&kvTest::guiApplication()); }
};

} // namespace

TEST_P(GalleryScreenshot, ShowsEveryWidgetInTheDesign) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(GetParam());
    auto gallery = makeGallery();
    QImage image;
    const QString name = GetParam() == DesignConfig::designDarkIndex ? "guiutils_gallery_dark" : "guiutils_gallery_light";
    ASSERT_TRUE(kvTest::checkScreenshot(*gallery, name, 20, &image));
    // The window background is the design's.
    const QColor corner = image.pixelColor(image.width() - 3, image.height() / 2);
    const QColor window = DesignConfig::instance().windowColor;
    EXPECT_LE(std::abs(corner.lightness() - window.lightness()), 40) << corner.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, GalleryScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         designName);

class MsgBoxScreenshot : public GalleryScreenshot {};

TEST_P(MsgBoxScreenshot, QuestionInTheDesign) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(GetParam());
    auto box = msgBox::create(nullptr);
    const QString name = GetParam() == DesignConfig::designDarkIndex ? "guiutils_msgbox_dark" : "guiutils_msgbox_light";
    ::testing::AssertionResult shot = ::testing::AssertionFailure() << "the box never showed";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible())
            return;
        poll.stop();
        shot = kvTest::checkScreenshot(*shown, name, 5);
        shown->close();
    });
    poll.start(10);
    box->question(nullptr, "Question", "The sounding is not finished. Put it into the archive all the same?",
                  msgBox::Yes | msgBox::No | msgBox::Cancel, msgBox::No);
    EXPECT_TRUE(shot);
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, MsgBoxScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         designName);

// The script editor's question in both languages, at its opening and minimum
// sizes: the box, its text and its buttons in one language.
TEST(MsgBoxLanguages, QuestionInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& shown) {
            kvTest::shootWindow(shown, "msgBox_question", language.name, {"util"}); // the script's name
            shown.close();
        });
        auto box = msgBox::create(nullptr);
        box->question(
            nullptr, QCoreApplication::translate("QLuaEditorDialog", "Script changed"),
            QCoreApplication::translate("QLuaEditorDialog", "Script content changed: %1\r\nSave changes?")
                .arg("util"),
            msgBox::Yes | msgBox::No | msgBox::Cancel, msgBox::Yes);
        EXPECT_TRUE(watcher.allHandled());
    }
}
