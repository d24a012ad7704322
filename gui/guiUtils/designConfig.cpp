#include "gui/guiUtils/designConfig.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "gui/guiUtils/designs.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <atomic>
#include <utility>

int QMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == QStyle::PM_SmallIconSize)
        return menuIconSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

namespace {

template <typename T> void setGrowing(std::vector<T>& entries, size_t index, const T& value) {
    if (entries.size() <= index)
        entries.resize(index + 1);
    entries[index] = value;
}

} // namespace

DesignConfig::DesignConfig() = default;

DesignConfig::~DesignConfig() {
    delete menuStyle_.data();
}

DesignConfig& DesignConfig::instance() {
    static DesignConfig config;
    return config;
}

void DesignConfig::setScaleFactor(double factor) {
    scaleFactor = factor;
}

void DesignConfig::setApplication(QApplication* application) {
    app_ = application;
    if (application && !menuStyle_) {
        // Without a base style the proxy follows the application's style.
        menuStyle_ = new QMenuStyle;
        menuStyle_->setParent(application);
    }
}

std::string DesignConfig::designOptionFullKey(const std::string& appId) {
    return appId + "." + designOptionKey;
}

void DesignConfig::registerConfigurationElements(kvApp::kvApplication* application) {
    if (!application)
        return;
    auto configuration = application->getConfiguration();
    if (!configuration)
        return;
    auto descriptor = configuration->makeDescriptor(application->getAppId(), kvOptions::ownerApplication);
    if (!descriptor)
        return;
    descriptor->setPage("Graphic interface")
        .setKey(designOptionKey)
        .setValueType(kvOptions::dvtInteger)
        .setGroup(QT_TRANSLATE_NOOP("DesignConfig", "Design theme"))
        .setOwnerClass(trContext)
        .setDefaultLLong(0)
        .setOrder(5)
        .setCaption(QT_TRANSLATE_NOOP("DesignConfig", "Design scheme"))
        .setChoicesBuilder([](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            for (int i = 0; i < designCount(); ++i)
                choices.emplace_back(kvUtils::integerText(i), designName(i).toStdString());
        })
        .setChangeHandler([application](kvOptions::kvOptionDescriptor&) {
            DesignConfig::instance().loadFromOptions(application);
            // Windows that draw into images of their own re-render on this.
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                QEvent styleChange(QEvent::StyleChange);
                QCoreApplication::sendEvent(window, &styleChange);
            }
            return 0;
        })
        .commit(configuration, descriptor);
}

void DesignConfig::loadFromOptions(kvApp::kvApplication* application) {
    if (!application)
        return;
    auto options = application->getOptions();
    if (!options)
        return;
    fontSize = static_cast<int>(options->getLLong("app.gui.fontsz", int64_t(-1)));
    const int64_t index = options->getLLong(designOptionFullKey(application->getAppId()), int64_t(0));
    setDesign(static_cast<int>(index));
}

void DesignConfig::setDesignIndex(kvApp::kvApplication* application, unsigned index) {
    if (!application || !application->getOptions())
        return;
    application->getOptions()->setLLong(designOptionFullKey(application->getAppId()), int64_t(index));
    loadFromOptions(application);
}

void DesignConfig::setDesign(int index) {
    // The design in use stays in place while the new one fills the
    // configuration and sets the style sheet (widgets repolish meanwhile).
    std::unique_ptr<designBase> next;
    if (index == designLightIndex)
        next = std::make_unique<designLight>(*this, app_);
    else if (index == designDarkIndex)
        next = std::make_unique<designDark>(*this, app_);
    std::unique_ptr<designBase> previous;
    if (next)
        previous = std::exchange(design_, std::move(next));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ++revision_;
}

QString DesignConfig::designName(int index) {
    switch (index) {
    case designLightIndex:
        return QCoreApplication::translate("DesignConfig", "Light theme");
    case designDarkIndex:
        return QCoreApplication::translate("DesignConfig", "Dark theme");
    default:
        return {};
    }
}

QColor DesignConfig::color(size_t index) const {
    return index < palette_.size() ? palette_[index] : defaultColor;
}

QColor DesignConfig::colorAlpha(size_t index, int alpha) const {
    QColor c = index < palette_.size() ? palette_[index] : QColor(0, 0, 0);
    c.setAlpha(alpha);
    return c;
}

QColor DesignConfig::colorWithAlpha(int alpha) const {
    QColor c = windowColor;
    c.setAlpha(alpha);
    return c;
}

QColor DesignConfig::seriesColor(size_t series) const {
    return color(series % 9 + 30);
}

QString DesignConfig::menuIconPath(size_t icon) const {
    return icon < menuIcons_.size() ? menuIcons_[icon] : QString();
}

QString DesignConfig::toolButtonStyle(size_t state) const {
    return state < toolButtonStyles_.size() ? toolButtonStyles_[state] : QString();
}

bool DesignConfig::isChanged(int& storedRevision) const {
    if (storedRevision == revision_)
        return false;
    storedRevision = revision_;
    return true;
}

void DesignConfig::applyMenuStyle(QWidget* widget) const {
    if (widget && menuStyle_)
        widget->setStyle(menuStyle_.data());
}

void DesignConfig::setLabelColor(QLabel* label, size_t index) const {
    if (label)
        label->setStyleSheet("QLabel {  color : " + color(index).name() + "; }");
}

void DesignConfig::setLabelStyleWarning(QLabel* label) const {
    setLabelColor(label, 11);
}

void DesignConfig::setLabelStyleError(QLabel* label) const {
    setLabelColor(label, 12);
}

void DesignConfig::setLabelStyleOk(QLabel* label) const {
    setLabelColor(label, 13);
}

void DesignConfig::setLabelStyleDefault(QLabel* label) const {
    if (label)
        label->setStyleSheet("QLabel { }");
}

QString DesignConfig::fillStyleSheet(QString& templateText) {
    itemHeight = static_cast<int>(16 * scaleFactor);
    const QString itemHeightText = QString::number(itemHeight) + "px";
    QString sheet = std::move(templateText);
    templateText.clear();
    sheet.replace("%MENUPADDING%", "1");
    sheet.replace("%QWIDGETSTYLES%", fontSize > 6 ? QString("font-size: %1px;").arg(fontSize) : QString());
    sheet.replace("%ITEMHEIGHT%", itemHeightText);
    sheet.replace("%INDENTATIONTV%", itemHeightText);
    sheet.replace("%SCROLLBARWIDTH%", QString::number(static_cast<int>(8 * scaleFactor)));
    return sheet;
}

void DesignConfig::setPaletteColor(size_t index, const QColor& c) {
    setGrowing(palette_, index, c);
}

void DesignConfig::setMenuIconPath(size_t icon, const QString& path) {
    setGrowing(menuIcons_, icon, path);
}

void DesignConfig::setToolButtonStyle(size_t state, const QString& style) {
    setGrowing(toolButtonStyles_, state, style);
}
