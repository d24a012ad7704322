#pragma once
// The look of the design in use, asked by every painter, menu and styled
// widget of the GUI: an indexed colour palette, fixed-purpose colours and
// sizes, menu icons, tool-button style sheets, the menu style and the
// application style sheet. The process uses one instance (instance()) on the
// GUI thread; a design object (designs.h) fills it when it is selected.
// Widgets learn of a change by polling isChanged, by the style-change event
// or by asking for their colours again on the next paint.
#include <QColor>
#include <QPointer>
#include <QProxyStyle>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QApplication;
class QLabel;
class QWidget;

namespace kvApp {
class kvApplication;
}

// Menus show their icons at the size of the menu icon images.
class QMenuStyle : public QProxyStyle {
public:
    static constexpr int menuIconSize = 18;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

// A design writes itself into the configuration when it is constructed and
// afterwards only answers the notification icon queries.
class designBase {
public:
    virtual ~designBase() = default;
    // The resource path of the pop-up icon of a notification kind pair (kind,
    // icon code); empty for a pair the design does not list.
    virtual std::string notificationIconPath(std::pair<int32_t, int32_t> kind) const = 0;
};

class DesignConfig {
public:
    static constexpr int designLightIndex = 0;
    static constexpr int designDarkIndex = 1;
    static constexpr int namedColorCount = 12;
    // The design option's short key (full key: application id + "." + this).
    static constexpr const char* designOptionKey = "designIdx";
    static constexpr const char* trContext = "DesignConfig";

    // Configurations besides the process one serve tests and benchmarks.
    DesignConfig();
    ~DesignConfig();
    DesignConfig(const DesignConfig&) = delete;
    DesignConfig& operator=(const DesignConfig&) = delete;

    // The process configuration, made on first use.
    static DesignConfig& instance();

    // ---- Set-up (the program entry, in this order) -------------------------
    // Before the Qt application exists.
    void setScaleFactor(double factor);
    // The application whose style sheet the designs set; the menu style is
    // made here and lives as long as the application.
    void setApplication(QApplication* application);
    // Declares the design option of the application's configuration.
    void registerConfigurationElements(kvApp::kvApplication* application);
    // Reads the font size and the stored design and applies the design.
    void loadFromOptions(kvApp::kvApplication* application);

    // ---- Design selection ----------------------------------------------------
    // 0 light, 1 dark; any other index builds nothing and still advances the
    // revision.
    void setDesign(int index);
    // Stores the index as the design option and applies it.
    void setDesignIndex(kvApp::kvApplication* application, unsigned index);
    static int designCount() { return 2; }
    // "Light theme", "Dark theme" translated; empty for other indices.
    static QString designName(int index);
    // Null before the first design.
    const designBase* design() const { return design_.get(); }
    // The design option's full key for an application id.
    static std::string designOptionFullKey(const std::string& appId);

    // ---- Colour queries ------------------------------------------------------
    QColor color(size_t index) const;
    // Black with the alpha for an index beyond the palette.
    QColor colorAlpha(size_t index, int alpha) const;
    QColor colorWithAlpha(int alpha) const;
    // Palette entry (n mod 9) + 30.
    QColor seriesColor(size_t series) const;
    size_t paletteSize() const { return palette_.size(); }

    // ---- Other queries -------------------------------------------------------
    QString menuIconPath(size_t icon) const;
    QString toolButtonStyle(size_t state) const;
    // True (and the stored value updated) when the design changed since the
    // caller last stored the revision.
    bool isChanged(int& storedRevision) const;
    int revision() const { return revision_; }

    // ---- Styling ---------------------------------------------------------------
    void applyMenuStyle(QWidget* widget) const;
    void setLabelStyleWarning(QLabel* label) const;
    void setLabelStyleError(QLabel* label) const;
    void setLabelStyleOk(QLabel* label) const;
    void setLabelStyleDefault(QLabel* label) const;
    // The application style sheet from a template; the template is moved into
    // the result and left empty.
    QString fillStyleSheet(QString& templateText);

    // ---- Filling (the design constructors) -------------------------------------
    void setPaletteColor(size_t index, const QColor& color);
    void setMenuIconPath(size_t icon, const QString& path);
    void setToolButtonStyle(size_t state, const QString& style);

    // The colour of panel frames (time panel, fragments).
    static constexpr size_t frameColorIndex = 0;
    QColor frameColor() const { return namedColors[frameColorIndex]; }

    // Read directly by painters and dialogs; written by the designs.
    QColor windowColor;
    QColor defaultColor;
    QColor foregroundColor;
    int graphSpacing = 20;
    std::array<QColor, namedColorCount> namedColors{};
    QString menuSectionStyle;
    int itemHeight = 16;
    double scaleFactor = 1.0;
    // Pixels; -1 or anything up to 6 means the system default.
    int fontSize = -1;

    QApplication* application() const { return app_; }

private:
    void setLabelColor(QLabel* label, size_t index) const;

    QApplication* app_ = nullptr;
    std::unique_ptr<designBase> design_;
    std::vector<QColor> palette_;
    std::vector<QString> menuIcons_;
    std::vector<QString> toolButtonStyles_;
    int revision_ = 0;
    // Owned by the application (its child), so it goes before the toolkit does.
    QPointer<QMenuStyle> menuStyle_;
};
