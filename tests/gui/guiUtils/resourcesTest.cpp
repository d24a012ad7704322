// The compiled-in resources: both style sheets parse, every image a sheet
// names exists and loads, every menu and notification icon exists at its
// size, and the widget images and translations are there.
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/designs.h"

#include "appCore/kvApplication.h"
#include "support/guiTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts the toolkit's style-sheet parse failures while it lives.
class parseFailureCounter {
public:
    parseFailureCounter() {
        failures = 0;
        previous_ = qInstallMessageHandler(&parseFailureCounter::handler);
    }
    ~parseFailureCounter() { qInstallMessageHandler(previous_); }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains("Could not parse"))
            ++failures;
    }
    static inline std::atomic<int> failures{0};

private:
    QtMessageHandler previous_ = nullptr;
};

// Widgets of the kinds the sheets style, polished under the application sheet.
void polishGallery() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QMenuBar;
    bar->setObjectName("mapBar");
    bar->addMenu("Map")->addAction("Zoom");
    layout->addWidget(bar);
    auto* enumButton = new QPushButton("enum");
    enumButton->setObjectName("enumBtn");
    enumButton->setCheckable(true);
    enumButton->setChecked(true);
    layout->addWidget(enumButton);
    layout->addWidget(new QCheckBox("check"));
    layout->addWidget(new QRadioButton("radio"));
    layout->addWidget(new QComboBox);
    layout->addWidget(new QSpinBox);
    layout->addWidget(new QSlider(Qt::Horizontal));
    layout->addWidget(new QProgressBar);
    layout->addWidget(new QScrollBar(Qt::Vertical));
    layout->addWidget(new QTreeView);
    layout->addWidget(new QTableView);
    layout->addWidget(new QToolBar);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, "tab");
    layout->addWidget(tabs);
    QMenu menu;
    menu.addAction("entry");
    window.show();
    menu.ensurePolished();
    for (QWidget* w : window.findChildren<QWidget*>())
        w->ensurePolished();
    QCoreApplication::processEvents();
}

QString resourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(GuiResources, BothStyleSheetsParse) {
    const parseFailureCounter counter;
    // The counter sees a sheet that does not parse.
    qApp->setStyleSheet("QWidget { color: red");
    polishGallery();
    ASSERT_GT(parseFailureCounter::failures.load(), 0);

    for (int design : {DesignConfig::designDarkIndex, DesignConfig::designLightIndex}) {
        parseFailureCounter::failures = 0;
        DesignConfig::instance().setDesign(design);
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << design;
        polishGallery();
        EXPECT_EQ(parseFailureCounter::failures.load(), 0) << design;
    }
    DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
}

TEST(GuiResources, EveryImageTheSheetsNameExistsAndLoads) {
    const QRegularExpression url(R"(url\(([^)]*)\))");
    for (const char* sheet : {":/styles/light.qss", ":/styles/dark.qss"}) {
        const QString text = resourceText(sheet);
        ASSERT_FALSE(text.isEmpty()) << sheet;
        int count = 0;
        for (auto it = url.globalMatch(text); it.hasNext(); ++count) {
            const QString path = it.next().captured(1).trimmed();
            EXPECT_TRUE(path.startsWith(":/")) << sheet << " " << path.toStdString();
            EXPECT_TRUE(QFile::exists(path)) << sheet << " " << path.toStdString();
            EXPECT_FALSE(QImage(path).isNull()) << sheet << " " << path.toStdString();
        }
        EXPECT_GT(count, 30) << sheet;
    }
}

TEST(GuiResources, MenuIconsOfBothDesignsAre18PixelImages) {
    for (int design : {DesignConfig::designLightIndex, DesignConfig::designDarkIndex}) {
        DesignConfig config;
        config.setDesign(design);
        for (size_t icon = 0; icon <= 36; ++icon) {
            const QString path = config.menuIconPath(icon);
            const QImage image(path);
            EXPECT_FALSE(image.isNull()) << design << " " << icon << " " << path.toStdString();
            EXPECT_EQ(image.size(), QSize(18, 18)) << path.toStdString();
        }
    }
}

TEST(GuiResources, NotificationIconsAndWidgetImagesExist) {
    DesignConfig config;
    config.setDesign(DesignConfig::designDarkIndex);
    const std::pair<int32_t, int32_t> kinds[] = {{0, 6}, {2, 7}, {1, 8}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    for (const auto& kind : kinds) {
        const QString path = QString::fromStdString(config.design()->notificationIconPath(kind));
        EXPECT_FALSE(QImage(path).isNull()) << kind.first << "," << kind.second;
    }
    for (const char* path : {":/images/logobig.png", ":/images/tunerRotMark.png", ":/images/tunerRotBack.png"})
        EXPECT_FALSE(QImage(path).isNull()) << path;
    // One column, two rows: two positions of a switch.
    EXPECT_EQ(QImage(":/images/agc.png").size(), QSize(48, 96));
    // The map's station and sonde markers.
    for (const char* path : {":/images/home.png", ":/images/Map-Marker-Blue-small.png"})
        EXPECT_EQ(QImage(path).size(), QSize(64, 64)) << path;
    for (const char* path : {":/translates/kvgui_ru.qm", ":/translates/kvgui_en.qm"})
        EXPECT_TRUE(QFile::exists(path)) << path;
}

// The forecast window's class pictures are JPEG (no transparency to keep)
// and the weather service's icon codes all have a picture.
TEST(GuiResources, WeatherPicturesExistForEveryClassAndIconCode) {
    for (const char* name : {"wcClearSky", "wcFewClouds", "wcMoreClouds", "wcFogOrMist", "wcRain", "wcSnow",
                             "wcThunderstorm"})
        for (const char* time : {"D", "N"}) {
            const QString path = QString(":/weatherIcons/forecast/%1%2.jpg").arg(name, time);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF")) << path.toStdString() << " is no JPEG";
            EXPECT_EQ(QImage(path).size(), QSize(800, 400)) << path.toStdString();
        }
    EXPECT_FALSE(QFile::exists(":/weatherIcons/forecast/wcUnknownD.jpg"));
    for (const char* code : {"01", "02", "03", "04", "09", "10", "11", "13", "50"})
        for (const char* time : {"d", "n"}) {
            const QString path = QString(":/weatherIcons/owIcons/%1%2.png").arg(code, time);
            EXPECT_EQ(QImage(path).size(), QSize(100, 100)) << path.toStdString();
        }
}
