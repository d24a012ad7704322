// The design configuration: answers before and after a design, the two
// designs' tables, switching, the style-sheet template filling, the design
// option and its change handler.
#include "gui/guiUtils/designConfig.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "gui/guiUtils/designs.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

kvApp::kvApplication& app() {
    return kvTest::guiApplication();
}

std::string designKey() {
    return DesignConfig::designOptionFullKey(app().getAppId());
}

// Puts the process design back to the stored light design with the default font.
struct restoreProcessDesign {
    ~restoreProcessDesign() {
        app().getOptions()->setLLong(designKey(), 0);
        app().getOptions()->setLLong("app.gui.fontsz", -1);
        DesignConfig::instance().loadFromOptions(&app());
    }
};

QString templateText(const char* resource) {
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The declarations of the first QWidget rule of a style sheet.
QString widgetRule(const QString& sheet) {
    const auto match = QRegularExpression(R"((^|\n)QWidget\s*\{([^}]*)\})").match(sheet);
    return match.hasMatch() ? match.captured(2) : QString();
}

class styleChangeCounter : public QWidget {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::StyleChange)
            ++styleChanges;
        return QWidget::event(e);
    }
    int styleChanges = 0;
};

} // namespace

TEST(DesignConfig, BeforeAnyDesign) {
    DesignConfig config;
    EXPECT_EQ(config.design(), nullptr);
    EXPECT_FALSE(config.color(5).isValid());
    EXPECT_EQ(config.colorAlpha(5, 100), QColor(0, 0, 0, 100));
    EXPECT_TRUE(config.menuIconPath(0).isEmpty());
    EXPECT_TRUE(config.toolButtonStyle(0).isEmpty());
    EXPECT_FALSE(config.seriesColor(0).isValid());
}

struct designCase {
    int index;
    QColor windowColor;
    QColor defaultColor;
    QColor foregroundColor;
    QColor accent;       // namedColors 1
    QColor series0;      // palette 30
    QColor zoneFill;     // palette 62, translucent
    QColor editorLine;   // palette 101, from the window colour
    QColor highlight3;   // palette 104, from a Qt colour
    QString menuIcon0;
    QString toolButton1;
    QString menuSection;
    QString warningLabel;
};

void PrintTo(const designCase& c, std::ostream* out) {
    *out << (c.index == DesignConfig::designDarkIndex ? "dark design" : "light design");
}

class DesignTable : public ::testing::TestWithParam<designCase> {};

TEST_P(DesignTable, ValuesOfTheDesign) {
    const designCase& c = GetParam();
    DesignConfig config;
    config.setDesign(c.index);
    ASSERT_NE(config.design(), nullptr);
    EXPECT_EQ(config.windowColor, c.windowColor);
    EXPECT_EQ(config.defaultColor, c.defaultColor);
    EXPECT_EQ(config.foregroundColor, c.foregroundColor);
    EXPECT_EQ(config.namedColors[1], c.accent);
    EXPECT_EQ(config.graphSpacing, 30);
    EXPECT_EQ(config.paletteSize(), 112u);
    EXPECT_EQ(config.color(200), c.defaultColor);
    EXPECT_EQ(config.colorAlpha(200, 40), QColor(0, 0, 0, 40));
    EXPECT_EQ(config.colorWithAlpha(50), QColor(c.windowColor.red(), c.windowColor.green(), c.windowColor.blue(), 50));
    EXPECT_EQ(config.seriesColor(0), c.series0);
    EXPECT_EQ(config.seriesColor(9), config.seriesColor(0));
    EXPECT_FALSE(config.seriesColor(8).isValid()); // entry 38: no design sets it
    EXPECT_FALSE(config.color(8).isValid());
    EXPECT_EQ(config.color(62), c.zoneFill);
    EXPECT_EQ(config.color(101), c.editorLine);
    EXPECT_EQ(config.color(104), c.highlight3);
    EXPECT_EQ(config.color(111), QColor(Qt::black));
    EXPECT_EQ(config.menuIconPath(0), c.menuIcon0);
    EXPECT_EQ(config.menuIconPath(6), config.menuIconPath(18));
    EXPECT_EQ(config.menuIconPath(33), ":/menuIcons/all_18_internal.png");
    EXPECT_EQ(config.menuIconPath(36), ":/menuIcons/all_18_err.png");
    EXPECT_TRUE(config.menuIconPath(37).isEmpty());
    EXPECT_TRUE(config.menuIconPath(38).isEmpty());
    EXPECT_EQ(config.toolButtonStyle(1), c.toolButton1);
    EXPECT_EQ(config.toolButtonStyle(2), "QToolButton { }");
    EXPECT_TRUE(config.toolButtonStyle(6).isEmpty());
    EXPECT_EQ(config.menuSectionStyle, c.menuSection);
    QLabel label;
    config.setLabelStyleWarning(&label);
    EXPECT_EQ(label.styleSheet(), c.warningLabel);
    config.setLabelStyleDefault(&label);
    EXPECT_EQ(label.styleSheet(), "QLabel { }");

    const designBase* design = config.design();
    EXPECT_EQ(design->notificationIconPath({0, 6}), ":/images/nicons/info.png");
    EXPECT_EQ(design->notificationIconPath({2, 7}), ":/images/nicons/warning.png");
    EXPECT_EQ(design->notificationIconPath({0, 5}), ":/images/nicons/report.png");
    EXPECT_EQ(design->notificationIconPath({0, 7}), "");
}

INSTANTIATE_TEST_SUITE_P(
    BothDesigns, DesignTable,
    ::testing::Values(
        designCase{0, QColor(239, 240, 241), QColor(180, 180, 180), QColor(50, 50, 50), QColor(12, 74, 133),
                   QColor(0, 0, 255), QColor(20, 20, 220, 40), QColor(239, 240, 241).lighter(200),
                   QColor(Qt::darkBlue), ":/menuIcons/light_18_minimize.png",
                   "QToolButton { background-color: yellow; }",
                   "background: #404B4B4B; padding:2px; color: #303030", "QLabel {  color : #b4b400; }"},
        designCase{1, QColor(49, 54, 59), QColor(100, 100, 100), QColor(200, 200, 200), QColor(61, 174, 233),
                   QColor(0, 0, 225), QColor(50, 50, 240, 70), QColor(49, 54, 59).darker(200),
                   QColor(Qt::blue).lighter(150), ":/menuIcons/dark_18_minimize.png",
                   "QToolButton { background-color: #606000; }",
                   "background: #40FBFBFB; padding:2px; color: #DDDDDD;", "QLabel {  color : #dcdc14; }"}),
    [](const ::testing::TestParamInfo<designCase>& info) { return info.param.index == 0 ? "light" : "dark"; });

TEST(DesignConfig, SwitchingFromDarkToLightLeavesEveryEntryLight) {
    DesignConfig switched;
    switched.setDesign(1);
    switched.setDesign(0);
    DesignConfig light;
    light.setDesign(0);
    ASSERT_EQ(switched.paletteSize(), light.paletteSize());
    for (size_t i = 0; i < light.paletteSize() + 2; ++i)
        EXPECT_EQ(switched.color(i), light.color(i)) << i;
    for (size_t i = 0; i < light.namedColors.size(); ++i)
        EXPECT_EQ(switched.namedColors[i], light.namedColors[i]) << i;
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(switched.menuIconPath(i), light.menuIconPath(i)) << i;
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(switched.toolButtonStyle(i), light.toolButtonStyle(i)) << i;
    EXPECT_EQ(switched.windowColor, light.windowColor);
    EXPECT_EQ(switched.defaultColor, light.defaultColor);
    EXPECT_EQ(switched.foregroundColor, light.foregroundColor);
    EXPECT_EQ(switched.menuSectionStyle, light.menuSectionStyle);
}

TEST(DesignConfig, RevisionAndUnknownIndices) {
    DesignConfig config;
    int seen = -1;
    EXPECT_TRUE(config.isChanged(seen));
    EXPECT_FALSE(config.isChanged(seen));
    config.setDesign(1);
    EXPECT_TRUE(config.isChanged(seen));
    EXPECT_FALSE(config.isChanged(seen));
    const designBase* dark = config.design();
    // The same design again is built anew and counts as a change.
    config.setDesign(1);
    EXPECT_TRUE(config.isChanged(seen));
    EXPECT_NE(config.design(), nullptr);
    // An unknown index builds nothing, keeps the design and its values, and
    // still advances the revision.
    dark = config.design();
    config.setDesign(5);
    EXPECT_TRUE(config.isChanged(seen));
    EXPECT_EQ(config.design(), dark);
    EXPECT_EQ(config.windowColor, QColor(49, 54, 59));
}

TEST(DesignConfig, LabelColoursFallBackToTheDefaultColour) {
    DesignConfig config;
    config.defaultColor = QColor(1, 2, 3);
    config.setPaletteColor(11, QColor(200, 100, 0));
    QLabel label;
    config.setLabelStyleWarning(&label);
    EXPECT_EQ(label.styleSheet(), "QLabel {  color : #c86400; }");
    config.setLabelStyleError(&label);
    EXPECT_EQ(label.styleSheet(), "QLabel {  color : #010203; }");
    config.setLabelStyleOk(&label);
    EXPECT_EQ(label.styleSheet(), "QLabel {  color : #010203; }");
}

TEST(DesignConfig, TemplateSizesFollowTheScaleFactor) {
    struct scaleCase {
        double factor;
        QString filled;
        int itemHeight;
    };
    for (const auto& c : {scaleCase{1.0, "16px|16px|8|1", 16}, scaleCase{1.25, "20px|20px|10|1", 20},
                          scaleCase{1.3, "20px|20px|10|1", 20}, scaleCase{1.5, "24px|24px|12|1", 24}}) {
        DesignConfig config;
        config.setScaleFactor(c.factor);
        QString text = "%ITEMHEIGHT%|%INDENTATIONTV%|%SCROLLBARWIDTH%|%MENUPADDING%";
        EXPECT_EQ(config.fillStyleSheet(text), c.filled) << c.factor;
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(config.itemHeight, c.itemHeight) << c.factor;
    }
}

TEST(DesignConfig, FontSizeOptionReachesTheWidgetRule) {
    const restoreProcessDesign restore;
    struct fontCase {
        int64_t option;
        QString declaration; // empty: none
    };
    for (const auto& c : {fontCase{-1, ""}, fontCase{6, ""}, fontCase{7, "font-size: 7px;"},
                          fontCase{12, "font-size: 12px;"}}) {
        app().getOptions()->setLLong("app.gui.fontsz", c.option);
        DesignConfig::instance().loadFromOptions(&app());
        EXPECT_EQ(DesignConfig::instance().fontSize, c.option);
        const QString rule = widgetRule(qApp->styleSheet());
        ASSERT_FALSE(rule.isEmpty());
        if (c.declaration.isEmpty())
            EXPECT_FALSE(rule.contains("font-size")) << c.option;
        else
            EXPECT_TRUE(rule.contains(c.declaration)) << c.option << rule.toStdString();
    }
}

TEST(DesignConfig, FilledSheetsKeepNoPlaceholder) {
    for (const char* resource : {":/styles/light.qss", ":/styles/dark.qss"}) {
        DesignConfig config;
        QString text = templateText(resource);
        ASSERT_FALSE(text.isEmpty()) << resource;
        for (const char* placeholder :
             {"%MENUPADDING%", "%QWIDGETSTYLES%", "%ITEMHEIGHT%", "%INDENTATIONTV%", "%SCROLLBARWIDTH%"})
            EXPECT_TRUE(text.contains(placeholder)) << resource << " " << placeholder;
        EXPECT_TRUE(text.contains("QMenuBar#mapBar")) << resource;
        EXPECT_TRUE(text.contains("QPushButton#enumBtn")) << resource;
        const QString filled = config.fillStyleSheet(text);
        EXPECT_FALSE(filled.contains('%')) << resource;
        EXPECT_FALSE(filled.contains('@')) << resource;
    }
}

TEST(DesignConfig, DesignOptionIsDeclaredWithItsChoicesAndChangeHandler) {
    const restoreProcessDesign restore;
    auto descriptor = app().getConfiguration()->findDescriptor(0, 0, DesignConfig::designOptionKey);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->key(), designKey());
    EXPECT_EQ(descriptor->page(), "Graphic interface");
    EXPECT_EQ(descriptor->groupPath(), "Design theme");
    EXPECT_EQ(descriptor->caption(), "Design scheme");
    EXPECT_EQ(descriptor->ownerClass(), "DesignConfig");
    EXPECT_EQ(descriptor->order(), 5);
    EXPECT_EQ(descriptor->valueType(), kvOptions::dvtInteger);
    ASSERT_TRUE(descriptor->rebuildChoices());
    EXPECT_EQ(descriptor->choices(), (kvOptions::kvOptionDescriptor::choices_t{{"0", "Light theme"},
                                                                               {"1", "Dark theme"}}));

    styleChangeCounter window;
    window.show();
    app().getOptions()->setLLong(designKey(), 1);
    const int revision = DesignConfig::instance().revision();
    EXPECT_EQ(descriptor->runChangeHandler(), 0);
    EXPECT_EQ(DesignConfig::instance().windowColor, QColor(49, 54, 59));
    EXPECT_GT(DesignConfig::instance().revision(), revision);
    EXPECT_GE(window.styleChanges, 1);
    EXPECT_TRUE(qApp->styleSheet().contains("#31363b"));
}

TEST(DesignConfig, SetDesignIndexStoresTheOptionAndAppliesIt) {
    const restoreProcessDesign restore;
    DesignConfig::instance().setDesignIndex(&app(), 1);
    EXPECT_EQ(app().getOptions()->getLLong(designKey(), int64_t(-1)), 1);
    EXPECT_EQ(DesignConfig::instance().windowColor, QColor(49, 54, 59));
    DesignConfig::instance().setDesignIndex(&app(), 0);
    EXPECT_EQ(DesignConfig::instance().windowColor, QColor(239, 240, 241));
    EXPECT_EQ(DesignConfig::designCount(), 2);
    EXPECT_EQ(DesignConfig::designName(0), "Light theme");
    EXPECT_EQ(DesignConfig::designName(1), "Dark theme");
    EXPECT_TRUE(DesignConfig::designName(2).isEmpty());
}

TEST(DesignConfig, MenusShowIconsAtTheIconImageSize) {
    QMenu menu;
    DesignConfig::instance().applyMenuStyle(&menu);
    EXPECT_EQ(menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu), QMenuStyle::menuIconSize);
}
