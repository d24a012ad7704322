#include "gui/guiUtils/designs.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <map>

namespace {

struct rgba_t {
    int r, g, b, a = 255;
    QColor color() const { return QColor(r, g, b, a); }
};

// One value in both designs.
struct pairRgba_t {
    rgba_t dark, light;
};

struct paletteEntry_t {
    size_t index;
    rgba_t dark, light;
};

// Every palette index both designs set, except the script editor's colours
// derived from Qt's named colours (see fillScriptEditorColors).
constexpr paletteEntry_t paletteTable[] = {
    // The temperature curve in the dark design takes its brighter red of
    // error texts: the light design's red hardly stands out on dark grey.
    {0, {220, 20, 20}, {180, 0, 0}},
    {1, {0, 180, 0}, {0, 180, 0}},
    {2, {130, 130, 250}, {0, 0, 180}},
    {3, {130, 130, 250}, {80, 0, 180}},
    {4, {210, 110, 110}, {80, 20, 20}},
    {5, {10, 190, 10}, {30, 250, 30}},
    {6, {170, 170, 170}, {30, 30, 30}},
    {7, {230, 230, 230}, {30, 30, 30}},
    {10, {240, 240, 240}, {0, 0, 0}},
    {11, {220, 220, 20}, {180, 180, 0}},
    {12, {220, 20, 20}, {180, 0, 0}},
    {13, {20, 220, 20}, {0, 180, 0}},
    {14, {220, 220, 220}, {0, 0, 0}},
    {15, {80, 220, 80}, {80, 120, 80}},
    {16, {220, 80, 80}, {120, 80, 80}},
    {17, {0, 0, 215}, {0, 0, 255}},
    {18, {215, 0, 0}, {255, 0, 0}},
    {19, {230, 230, 100}, {230, 230, 100}},
    {20, {175, 125, 100}, {175, 125, 100}},
    {21, {100, 100, 100}, {150, 150, 150}},
    {22, {220, 220, 220}, {40, 40, 40}},
    {23, {230, 230, 50}, {230, 230, 50}},
    {24, {125, 75, 50}, {125, 75, 50}},
    {25, {220, 220, 220}, {20, 20, 20}},
    {26, {20, 20, 250}, {20, 20, 250}},
    {27, {200, 0, 0}, {200, 0, 0}},
    {28, {0, 200, 0}, {0, 200, 0}},
    {29, {230, 230, 230}, {10, 10, 10}},
    {30, {0, 0, 225}, {0, 0, 255}},
    {31, {225, 0, 0}, {255, 0, 0}},
    {32, {0, 120, 0}, {0, 150, 0}},
    {33, {120, 0, 120}, {150, 0, 150}},
    {34, {0, 120, 120}, {0, 150, 150}},
    {35, {186, 149, 0}, {218, 165, 32}},
    {36, {179, 179, 179}, {211, 211, 211}},
    {37, {215, 158, 218}, {247, 206, 250}},
    {50, {0, 150, 0}, {0, 255, 0}},
    {51, {170, 170, 170}, {50, 50, 50}},
    {52, {200, 200, 200}, {40, 40, 20}},
    {53, {200, 200, 200}, {20, 40, 40}},
    {54, {100, 100, 200}, {30, 30, 140}},
    {55, {40, 80, 40}, {180, 250, 180}},
    {56, {160, 20, 20}, {250, 20, 20}},
    {61, {55, 55, 55}, {255, 255, 255}},
    {62, {50, 50, 240, 70}, {20, 20, 220, 40}},
    {63, {40, 240, 20, 60}, {20, 220, 20, 40}},
    {64, {220, 220, 220}, {20, 20, 20}},
    {65, {220, 20, 20}, {220, 20, 20}},
    {66, {180, 20, 20}, {180, 20, 20}},
    {67, {150, 150, 255}, {0, 0, 220}},
    {68, {40, 255, 20}, {0, 180, 0}},
    {69, {200, 0, 0}, {255, 30, 30}},
    {70, {20, 240, 20}, {0, 150, 0}},
    {71, {99, 90, 31}, {239, 240, 161}},
    {72, {29, 90, 11}, {159, 240, 161}},
    {73, {49, 54, 101}, {169, 170, 241}},
    {74, {139, 60, 141}, {239, 160, 241}},
    {75, {139, 60, 61}, {239, 160, 161}},
    {81, {249, 240, 131}, {100, 100, 11}},
    {82, {149, 240, 111}, {19, 100, 11}},
    {83, {159, 164, 255}, {19, 14, 101}},
    {84, {249, 170, 255}, {100, 10, 101}},
    {85, {239, 160, 161}, {109, 10, 11}},
    {90, {20, 20, 20}, {239, 240, 241}},
    {91, {240, 240, 240}, {40, 40, 40}},
    {105, {120, 140, 120}, {120, 140, 120}},
    {106, {120, 140, 120}, {120, 140, 120}},
    {109, {200, 200, 200}, {20, 20, 20}},
    {110, {20, 20, 20}, {200, 200, 200}},
};

constexpr pairRgba_t namedColorTable[DesignConfig::namedColorCount] = {
    {{118, 121, 124}, {191, 192, 193}}, // frame pen
    {{61, 174, 233}, {12, 74, 133}},    // accent
    {{255, 255, 255}, {255, 255, 255}}, // gauge background, active
    {{150, 150, 150}, {220, 220, 220}}, // gauge background, inactive
    {{180, 180, 180}, {180, 180, 180}}, // gauge frame, active
    {{130, 130, 130}, {210, 210, 210}}, // gauge frame, inactive
    {{255, 0, 0}, {255, 0, 0}},         // gauge needle
    {{20, 80, 20}, {180, 250, 180}},    // start-point row
    {{80, 80, 20}, {250, 250, 180}},    // final-point row
    {{150, 150, 150}, {150, 150, 150}}, // pop-up button under the mouse
    {{92, 90, 85}, {200, 200, 200}},    // pop-up button; pop-up under the mouse
    {{59, 64, 69}, {239, 240, 241}},    // pop-up background
};

// Menu icons by number; numbers 33 to 36 are shared by both designs and 37
// is an icon-less entry.
constexpr const char* menuIconNames[] = {
    "minimize", "exit",     "log",      "monitor", "simulate", "report",  "export",       "export_txt",
    "export_bin", "lock",   "delete",   "add",     "edit",     "info",    "brush",        "list",
    "fullscreen", "import", "export",   "floppy",  "open",     "fntplus", "fntminus",     "copy",
    "paste",    "check",    "run",      "pause",   "stop",     "step",    "lib",          "codeexamples",
    "help",
};
constexpr const char* sharedMenuIconNames[] = {"internal", "info", "warn", "err"};

constexpr std::array<const char*, 6> darkToolButtonStyles = {
    "QToolButton { background-color: #883434; }", "QToolButton { background-color: #606000; }",
    "QToolButton { }",                            "QToolButton { background-color: #404040; }",
    "QToolButton { background-color: #308634; }", "QToolButton { background-color: #202020; }",
};
constexpr std::array<const char*, 6> lightToolButtonStyles = {
    "QToolButton { background-color: #F07070; }", "QToolButton { background-color: yellow; }",
    "QToolButton { }",                            "QToolButton { background-color: #CCCCCC; }",
    "QToolButton { background-color: #70F070; }", "QToolButton { background-color: #AAAAAA; }",
};

// The script editor's colours that come from Qt's named colours.
void fillScriptEditorColors(DesignConfig& config, bool dark) {
    if (dark) {
        config.setPaletteColor(101, config.windowColor.darker(200));
        config.setPaletteColor(102, QColor(80, 80, 220));
        config.setPaletteColor(103, QColor(Qt::green).lighter(150));
        config.setPaletteColor(104, QColor(Qt::blue).lighter(150));
        config.setPaletteColor(107, QColor(Qt::green).lighter(150));
        config.setPaletteColor(108, QColor(Qt::magenta).lighter(150));
    } else {
        config.setPaletteColor(101, config.windowColor.lighter(200));
        config.setPaletteColor(102, QColor(Qt::blue));
        config.setPaletteColor(103, QColor(Qt::darkGreen));
        config.setPaletteColor(104, QColor(Qt::darkBlue));
        config.setPaletteColor(107, QColor(Qt::darkGreen));
        config.setPaletteColor(108, QColor(Qt::darkMagenta));
    }
    config.setPaletteColor(111, QColor(Qt::black));
}

// The style-sheet template as UTF-8 text up to its first zero byte; empty
// when the resource cannot be opened.
QString readStyleTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}

void fillDesign(DesignConfig& config, QApplication* application, bool dark) {
    auto pick = [dark](const auto& pair) { return (dark ? pair.dark : pair.light).color(); };

    config.windowColor = pick(pairRgba_t{{49, 54, 59}, {239, 240, 241}});
    config.defaultColor = pick(pairRgba_t{{100, 100, 100}, {180, 180, 180}});
    config.foregroundColor = pick(pairRgba_t{{200, 200, 200}, {50, 50, 50}});
    for (size_t i = 0; i < std::size(namedColorTable); ++i)
        config.namedColors[i] = pick(namedColorTable[i]);

    for (const auto& entry : paletteTable)
        config.setPaletteColor(entry.index, pick(entry));
    fillScriptEditorColors(config, dark);
    config.graphSpacing = 30;

    config.menuSectionStyle = dark ? "background: #40FBFBFB; padding:2px; color: #DDDDDD;"
                                   : "background: #404B4B4B; padding:2px; color: #303030";

    const QString prefix = dark ? ":/menuIcons/dark_18_" : ":/menuIcons/light_18_";
    size_t icon = 0;
    for (const char* name : menuIconNames)
        config.setMenuIconPath(icon++, prefix + name + ".png");
    for (const char* name : sharedMenuIconNames)
        config.setMenuIconPath(icon++, QString(":/menuIcons/all_18_") + name + ".png");
    config.setMenuIconPath(icon, QString());

    const auto& styles = dark ? darkToolButtonStyles : lightToolButtonStyles;
    for (size_t i = 0; i < styles.size(); ++i)
        config.setToolButtonStyle(i, styles[i]);

    QString sheet = readStyleTemplate(dark ? ":/styles/dark.qss" : ":/styles/light.qss");
    const QString filled = config.fillStyleSheet(sheet);
    if (application)
        application->setStyleSheet(filled);
}

// Both designs show the same pop-up icons.
std::string notificationIcon(std::pair<int32_t, int32_t> kind) {
    static const std::map<std::pair<int32_t, int32_t>, std::string> icons = {
        {{0, 6}, ":/images/nicons/info.png"},    {{2, 7}, ":/images/nicons/warning.png"},
        {{1, 8}, ":/images/nicons/error.png"},   {{0, 2}, ":/images/nicons/archive.png"},
        {{0, 3}, ":/images/nicons/mail.png"},    {{0, 4}, ":/images/nicons/tuner.png"},
        {{0, 5}, ":/images/nicons/report.png"},
    };
    const auto found = icons.find(kind);
    return found == icons.end() ? std::string() : found->second;
}

} // namespace

designLight::designLight(DesignConfig& config, QApplication* application) {
    fillDesign(config, application, false);
}

std::string designLight::notificationIconPath(std::pair<int32_t, int32_t> kind) const {
    return notificationIcon(kind);
}

designDark::designDark(DesignConfig& config, QApplication* application) {
    fillDesign(config, application, true);
}

std::string designDark::notificationIconPath(std::pair<int32_t, int32_t> kind) const {
    return notificationIcon(kind);
}
