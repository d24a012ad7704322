#include "gui/guiUtils/aboutWidget.h"

#include "gui/guiUtils/designConfig.h"
#include "utilities/buildInfo.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <array>

namespace {

struct kindHeading_t {
    int kind;
    const char* heading;
};

// Sections in display order.
constexpr std::array<kindHeading_t, 5> sections{{
    {aboutWidget::kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "<h3>Application features</h3>")},
    {aboutWidget::kindComponent, QT_TRANSLATE_NOOP("aboutWidget", "<h3>Application components</h3>")},
    {aboutWidget::kindFileFormat, QT_TRANSLATE_NOOP("aboutWidget", "<h3>File formats</h3>")},
    {aboutWidget::kindDecoder, QT_TRANSLATE_NOOP("aboutWidget", "<h3>Meteo sonde decoders</h3>")},
    {aboutWidget::kindHardware, QT_TRANSLATE_NOOP("aboutWidget", "<h3>Hardware set</h3>")},
}};

QLabel* infoLabel(const QString& text, int pointSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(QFont("Lucida Console", pointSize));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    label->show();
    return label;
}

} // namespace

QString guiVersionText() {
    return QStringLiteral("Qt v") + QStringLiteral(QT_VERSION_STR);
}

QString shownVersionText() {
    QString text = QString::fromStdString(kvUtils::softwareVersionText());
    static const QRegularExpression buildDate("\\(([A-Z][a-z]{2}) +(\\d{1,2}) (\\d{4})\\)$");
    const QRegularExpressionMatch match = buildDate.match(text);
    if (!match.hasMatch())
        return text;
    const QDate date = QLocale::c().toDate(
        match.captured(1) + " " + match.captured(2) + " " + match.captured(3), QStringLiteral("MMM d yyyy"));
    if (date.isValid())
        text.replace(match.capturedStart(), match.capturedLength(), "(" + date.toString(Qt::ISODate) + ")");
    return text;
}

aboutWidget::aboutWidget(QWidget* parent) : OverlayWidget(parent) {
    const int parentWidth = parent ? parent->width() : pageWidth;
    const int parentHeight = parent ? parent->height() : pageHeight;
    setGeometry((parentWidth - pageWidth) / 2, (parentHeight - pageHeight) / 2, pageWidth, pageHeight);
    setFixedSize(pageWidth, pageHeight);

    logo_ = QPixmap(":/images/logobig.png");
    if (!logo_.isNull())
        logoSmall_ = logo_.scaled(logoSize, logoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(-10, -10);
    shadow->setBlurRadius(20);
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->addItem(new QSpacerItem(logoSmall_.width() / 3, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    row->addLayout(column);
    column->addItem(new QSpacerItem(0, logoSmall_.height() / 3, QSizePolicy::Minimum, QSizePolicy::Minimum));

    const Qt::Alignment rightTop = Qt::AlignRight | Qt::AlignTop;
    column->addWidget(infoLabel(QStringLiteral("Kestrovin"), 16, this), 0, rightTop);
    column->addWidget(infoLabel(QCoreApplication::translate("aboutWidget", "Version: %1")
                                    .arg(shownVersionText()),
                                10, this),
                      0, rightTop);
    column->addWidget(infoLabel(QCoreApplication::translate("aboutWidget", "Build: %1")
                                    .arg(QString::fromStdString(kvUtils::buildCompilerText())),
                                10, this),
                      0, rightTop);
    column->addWidget(
        infoLabel(QCoreApplication::translate("aboutWidget", "GUI: %1").arg(guiVersionText()), 10, this), 0,
        rightTop);

    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    browser_->viewport()->setAutoFillBackground(false);
    column->addWidget(browser_, 0);
    browser_->setHtml(pageHtml(buildModules()));
}

aboutWidget::~aboutWidget() = default;

const std::vector<aboutWidget::module_t>& aboutWidget::buildModules() {
    static const std::vector<module_t> modules{
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Options and configuration file")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Task control")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Notifications")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Crash handling and recovery")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Telemetry processing")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Fly-up state machine")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Special points")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "EGM geoid heights")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Locator control protocol")},
        {kindFeature, QT_TRANSLATE_NOOP("aboutWidget", "Dark and light designs")},
        {kindComponent, QT_TRANSLATE_NOOP("aboutWidget", "Log cleaner")},
        {kindComponent, QT_TRANSLATE_NOOP("aboutWidget", "Data cache")},
    };
    return modules;
}

QString aboutWidget::moduleListHtml(const std::vector<module_t>& modules) {
    QString list;
    for (const auto& section : sections) {
        bool first = true;
        for (const auto& module : modules) {
            if (module.kind != section.kind)
                continue;
            if (first)
                list += QCoreApplication::translate(trContext, section.heading);
            else
                list += ", ";
            list += QCoreApplication::translate(trContext, module.name);
            first = false;
        }
    }
    return list;
}

QString aboutWidget::pageHtml(const std::vector<module_t>& modules) {
    // The Russian translation of the path names the Russian page.
    QFile file(QCoreApplication::translate("aboutWidget", ":/styles/versions_en.html"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString page = QString::fromUtf8(file.readAll());
    page.replace(listPlaceholder, moduleListHtml(modules));
    return page;
}

void aboutWidget::mousePressEvent(QMouseEvent*) {
    hide();
    // Only a page whose owner keeps a pointer to it goes away; the owner
    // builds a fresh one next time.
    if (!removed_)
        return;
    removed_();
    deleteLater();
}

void aboutWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = rect().adjusted(logoSmall_.width() / 3, logoSmall_.height() / 3, 0, 0);
    const DesignConfig& design = DesignConfig::instance();
    painter.fillRect(content, design.colorWithAlpha(200));
    painter.setPen(QPen(design.color(51), 2.0));
    painter.drawRect(content.adjusted(1, 1, -1, -1));
    if (!logoSmall_.isNull())
        painter.drawPixmap(0, 0, logoSmall_);
}
