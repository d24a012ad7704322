#include "gui/widgets/guiWidgets/weatherForecastWindow.h"

#include "application/cacheController.h"
#include "appCore/kvApplication.h"
#include "application/weatherForecast.h"
#include "utilities/timeUtils.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr const char* className[] = {"wcUnknown",   "wcClearSky", "wcFewClouds", "wcMoreClouds",
                                     "wcFogOrMist", "wcRain",     "wcSnow",      "wcThunderstorm"};
constexpr int classCount = static_cast<int>(std::size(className));

struct look_t {
    QRgb background, text, panel;
};
constexpr look_t nightLook{qRgb(10, 15, 20), qRgb(255, 255, 255), qRgb(40, 45, 50)};
constexpr std::array<look_t, classCount> nightLooks{
    nightLook,
    nightLook,
    nightLook,
    nightLook,
    look_t{qRgb(57, 59, 62), qRgb(255, 255, 255), qRgb(97, 99, 102)},
    nightLook,
    nightLook,
    nightLook};
constexpr std::array<look_t, classCount> dayLooks{
    nightLook,
    look_t{qRgb(195, 195, 200), qRgb(30, 30, 30), qRgb(140, 135, 150)},
    look_t{qRgb(195, 210, 215), qRgb(0, 0, 0), qRgb(140, 145, 170)},
    look_t{qRgb(195, 210, 215), qRgb(0, 0, 0), qRgb(140, 145, 170)},
    look_t{qRgb(209, 201, 182), qRgb(22, 22, 18), qRgb(140, 126, 100)},
    look_t{qRgb(195, 210, 215), qRgb(0, 0, 0), qRgb(75, 145, 170)},
    look_t{qRgb(195, 210, 215), qRgb(0, 0, 0), qRgb(96, 175, 214)},
    look_t{qRgb(200, 190, 185), qRgb(0, 0, 0), qRgb(230, 210, 200)}};

// A class outside the table is taken as unknown.
int knownClass(int32_t type) {
    return type >= 0 && type < classCount ? type : weather::wcUnknown;
}

QFont serifFont(double pixelSize) {
    QFont font("Times New Roman");
    font.setStyleHint(QFont::Serif, QFont::PreferDefault);
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    return font;
}

QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The services mark a temperature they do not have with -100 (or lower);
// no air on Earth is that cold.
constexpr double missingTemperatureMark = -100;
bool knownTemperature(double value) {
    return value > missingTemperatureMark;
}

// What stands for a value the reply does not have.
const QString missingText = QStringLiteral("\u2014");

QString temperatureText(double value) {
    return knownTemperature(value) ? number(value, 1) : missingText;
}

// The other values are absent when negative, except a wind direction of 0 or a calm wind.
QString valueText(double value, int decimals, bool zeroKnown) {
    return value > 0 || (zeroKnown && value == 0) ? number(value, decimals) : missingText;
}

// The lower or higher of two temperatures, either of which may be missing.
double extreme(double a, double b, bool lower) {
    if (!knownTemperature(a))
        return b;
    if (!knownTemperature(b))
        return a;
    return lower ? std::min(a, b) : std::max(a, b);
}

// The header's and the details' text boxes.
constexpr int leftTop = Qt::AlignLeft | Qt::AlignTop;

} // namespace

weatherForecastWindow::weatherForecastWindow(kvApp::kvApplication* application, QWidget* parent)
    : OverlayWidget(parent), app_(application), scale_(devicePixelRatioF()) {
    const int parentWidth = parent ? parent->width() : windowWidth;
    const int parentHeight = parent ? parent->height() : windowHeight;
    const QRect place((parentWidth - windowWidth) / 2, (parentHeight - windowHeight) / 2, windowWidth,
                      windowHeight);
    setGeometry(place);
    setFixedSize(windowWidth, windowHeight);
    setGeometry(place);
    chooseLook();
}

weatherForecastWindow::~weatherForecastWindow() = default;

QString weatherForecastWindow::dayName(int weekday) {
    switch (weekday) {
    case 1:
        return tr("Mon");
    case 2:
        return tr("Tue");
    case 3:
        return tr("Wed");
    case 4:
        return tr("Thu");
    case 5:
        return tr("Fri");
    case 6:
        return tr("Sat");
    default:
        return tr("Sun");
    }
}

void weatherForecastWindow::showForecast(const std::string& uid) {
    weather::weatherForecast* receiver = app_ ? app_->getWeatherForecast() : nullptr;
    weather::geoPointData_t point;
    weather::weatherRec_t current;
    std::vector<weather::weatherRec_t> forecast;
    if (!receiver || !receiver->getForecast(uid, &point, &current, &forecast))
        return;
    point_ = std::move(point);
    current_ = std::move(current);
    forecast_ = std::move(forecast);
    rebuildDays();
    geoUid_ = uid;
    chooseLook();
    dirty_ = true;
    const bool wasVisible = isVisible();
    show();
    raise();
    if (wasVisible)
        repaint();
}

void weatherForecastWindow::rebuildDays() {
    days_.clear();
    // Until the service names the offset the records' own UTC days are the
    // best guess; adding the marker would move every day by about 28 hours.
    const double offset = point_.timezone <= unknownTimezone ? 0.0 : point_.timezone;
    for (const auto& record : forecast_) {
        kvUtils::timeParts_t parts;
        if (!kvUtils::timeToParts(static_cast<double>(record.time) + offset, parts))
            continue;
        if (days_.empty() || days_.back().dayOfMonth != parts.day) {
            dayForecast_t day;
            static_cast<weather::weatherRec_t&>(day) = record;
            day.count = 1;
            day.dayOfMonth = parts.day;
            day.weekday = parts.weekday;
            days_.push_back(std::move(day));
            continue;
        }
        dayForecast_t& day = days_.back();
        ++day.count;
        day.tempMin = extreme(day.tempMin, record.tempMin, true);
        day.tempMax = extreme(day.tempMax, record.tempMax, false);
        if (day.iconPath.empty())
            day.iconPath = record.iconPath;
        if (parts.hour >= afternoonFirstHour && parts.hour <= afternoonLastHour) {
            day.icon = record.icon;
            day.temp = record.temp;
            day.feelsLike = record.feelsLike;
            day.humidity = record.humidity;
            day.windDir = record.windDir;
            day.windSpeed = record.windSpeed;
            day.pressure = record.pressure;
            day.description = record.description;
            if (!record.iconPath.empty())
                day.iconPath = record.iconPath;
            day.afternoon = true;
        }
    }
    if (days_.size() > maxDays)
        days_.resize(maxDays);
    days_.erase(std::remove_if(days_.begin(), days_.end(),
                               [](const dayForecast_t& day) { return !day.afternoon || day.count == 1; }),
                days_.end());
    for (auto& day : days_)
        day.dayName = dayName(day.weekday);
}

void weatherForecastWindow::chooseLook() {
    if (point_.sunrise > unknownSunTime && point_.sunset > unknownSunTime) {
        const auto t = static_cast<int64_t>(current_.time);
        night_ = !(point_.sunrise < t && t < point_.sunset);
    } else {
        night_ = current_.night;
    }
    const int type = knownClass(current_.type);
    background_ = type == weather::wcUnknown
                      ? QImage()
                      : QImage(QStringLiteral(":/weatherIcons/forecast/%1%2.jpg")
                                   .arg(QLatin1String(className[type]), night_ ? "N" : "D"));
    const look_t& look = night_ ? nightLooks[type] : dayLooks[type];
    backgroundColor_ = QColor(look.background);
    textColor_ = QColor(look.text);
    panelColor_ = QColor(look.panel);
}

void weatherForecastWindow::paintEvent(QPaintEvent*) {
    const QSize wanted(static_cast<int>(width() * scale_), static_cast<int>(height() * scale_));
    if (pixmap_.size() != wanted) {
        pixmap_ = QPixmap(wanted);
        dirty_ = true;
    }
    if (dirty_) {
        render();
        dirty_ = false;
    }
    QPainter painter(this);
    painter.drawPixmap(QRectF(0, 0, width(), height()), pixmap_, QRectF(pixmap_.rect()));
}

void weatherForecastWindow::mousePressEvent(QMouseEvent*) {
    hide();
    // Only a window whose owner keeps a pointer to it goes away; the owner
    // builds a fresh one next time.
    if (!removed_)
        return;
    removed_();
    deleteLater();
}

void weatherForecastWindow::drawText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                                     QRectF* bounds) {
    painter.drawText(box, flags, text, bounds);
    rendered_.texts << text;
}

void weatherForecastWindow::render() {
    rendered_ = {};
    if (pixmap_.isNull())
        return;
    const double w = pixmap_.width();
    const double h = pixmap_.height();
    pixmap_.fill(Qt::transparent);
    QPainter painter(&pixmap_);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing |
                           QPainter::TextAntialiasing);
    if (!background_.isNull())
        painter.drawImage(QRectF(0, 0, background_.width() * scale_, background_.height() * scale_),
                          background_, QRectF(background_.rect()));
    QColor clear = backgroundColor_;
    clear.setAlpha(0);
    QLinearGradient fade(0, 0.3 * h, 0, 0.5 * h);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, backgroundColor_);
    painter.fillRect(QRectF(0, 0, w, h), fade);

    painter.setPen(textColor_);
    drawHeader(painter, w, h);
    drawDetails(painter, w, h);

    const auto n = static_cast<double>(days_.size());
    if (days_.empty())
        return;
    const double f = 0.05 * h;
    const double g = (w - 2 * f) / n;
    const double step = g + 0.1 * g / n;
    for (size_t i = 0; i < days_.size(); ++i)
        drawDay(painter, days_[i], f + static_cast<double>(i) * step, 0.55 * h, 0.9 * g, 0.4 * h);
}

void weatherForecastWindow::drawHeader(QPainter& painter, double w, double h) {
    const double m = 0.05 * h;
    const double e = 0.2 * h;
    const double c = 0.5 * w;

    QFont font = serifFont(0.18 * e);
    painter.setFont(font);
    drawText(painter, QRectF(m, m, c - 2 * m, e), leftTop, QString::fromStdString(point_.name));
    const double k = QFontMetricsF(font).height();

    font = serifFont(e);
    painter.setFont(font);
    const QString temperature = tr("%1").arg(temperatureText(current_.temp));
    drawText(painter, QRectF(m, m + k, c - m, e), leftTop, temperature);
    const double a = QFontMetricsF(font).horizontalAdvance(temperature);
    painter.setFont(serifFont(0.5 * e));
    drawText(painter, QRectF(m + a, m + k, c - m, e), leftTop, QStringLiteral("\u2103"));

    font = serifFont(0.25 * e);
    painter.setFont(font);
    double y = m + k + e;
    // The service sends hundredths: 10.09 against 10.0 counts as 0.09.
    constexpr double feltDifference = 0.09 - 1e-9;
    if (knownTemperature(current_.feelsLike) &&
        (!knownTemperature(current_.temp) || std::abs(current_.feelsLike - current_.temp) >= feltDifference))
        drawText(painter, QRectF(m, y, c - m, e), leftTop,
                 tr("Feels like %1°C").arg(number(current_.feelsLike, 1)));
    y += QFontMetricsF(font).height() + 1;
    painter.setFont(serifFont(0.2 * e));
    drawText(painter, QRectF(m, y, c - m, e), leftTop, QString::fromStdString(current_.description));
}

void weatherForecastWindow::drawDetails(QPainter& painter, double w, double h) {
    QStringList lines;
    if (current_.humidity > 0)
        lines << tr("Humidity: %1%").arg(number(current_.humidity, 0));
    if (current_.pressure > 0)
        lines << tr("Pressure: %1hPa").arg(number(current_.pressure, 1));
    if (current_.windSpeed >= 0)
        lines << tr("Wind speed: %1m/s").arg(number(current_.windSpeed, 1));
    if (current_.windDir >= 0)
        lines << tr("Wind direction: %1°").arg(number(current_.windDir, 0));
    if (current_.clouds >= 0)
        lines << tr("Cloud coverage: %1%").arg(number(current_.clouds, 0));
    if (lines.isEmpty())
        return;
    const double m = 0.05 * h;
    const double c = 0.5 * w;
    painter.setFont(serifFont(22 * scale_ > 32 ? 32 : 22 * scale_));
    const auto n = static_cast<double>(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        drawText(painter, QRectF(c + m, m + i * 0.4 * h / n, w, 0.5 * h), leftTop, lines[i]);
}

QPixmap weatherForecastWindow::dayIcon(const std::string& path) const {
    QPixmap icon;
    if (path.empty())
        return icon;
    if (path.front() != '!') {
        icon.load(QString::fromStdString(path));
        return icon;
    }
    cache::controller* cache = app_ ? app_->getDataCache() : nullptr;
    if (!cache)
        return icon;
    // Only asked for: the downloader that named the key fetches it.
    const cache::elementPtr element = cache->requestFile({}, path);
    if (!element || element->getState() != cache::element_t::stateLoaded)
        return icon;
    if (const auto bytes = element->getBytes())
        icon.loadFromData(bytes->data(), static_cast<uint>(bytes->size()));
    return icon;
}

void weatherForecastWindow::drawDay(QPainter& painter, const dayForecast_t& day, double x, double top,
                                    double p, double height) {
    ++rendered_.panels;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(x, top, p, height), 5, 5, Qt::AbsoluteSize);
    QColor faint = panelColor_;
    faint.setAlpha(100);
    QLinearGradient fill(0, top, 0, top + height);
    fill.setColorAt(0, faint);
    fill.setColorAt(1, panelColor_);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(QBrush(panelColor_), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(outline);
    painter.restore();

    painter.setPen(textColor_);
    painter.setFont(serifFont(18 * scale_));
    QRectF heading;
    drawText(painter, QRectF(x + 3.25, top + 5 + 3.25, p - 6.5, height), Qt::AlignHCenter | Qt::AlignTop,
             day.dayName + ' ' + QString::number(day.dayOfMonth), &heading);
    double y = top + 5 + heading.height();

    const QPixmap icon = dayIcon(day.iconPath);
    if (!icon.isNull()) {
        ++rendered_.icons;
        // The largest square the panel spares, no wider than its inner width, at 60 %.
        const double side = std::min(p - 10, 0.5 * height - 10);
        QSizeF size = QSizeF(icon.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
        if (size.width() > p - 6.5)
            size.scale(p - 6.5, size.height(), Qt::KeepAspectRatio);
        size *= 0.6;
        painter.drawPixmap(QRectF(x + (p - size.width()) / 2, y, size.width(), size.height()), icon,
                           QRectF(icon.rect()));
        y += size.height();
    }

    painter.setFont(serifFont(15 * scale_));
    const double q = (top + height - 3.25 - y) / 3;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    drawText(painter, QRectF(x + 3.25, y, p - 6.5, q), centred,
             tr("%1°/%2°C").arg(temperatureText(day.tempMin), temperatureText(day.tempMax)));
    drawText(painter, QRectF(x + 3.25, y + q, p - 6.5, q), centred,
             tr("%1% %2hPa").arg(valueText(day.humidity, 0, false), valueText(day.pressure, 0, false)));
    const double windLeft = x + 3.25 + q / 2 + 6;
    drawText(painter, QRectF(windLeft, y + 2 * q, p - 6.5, q), centred,
             tr("%1m/s %2°").arg(valueText(day.windSpeed, 1, true), valueText(day.windDir, 0, true)));

    // The arrow points where the wind goes: the direction is where it comes from.
    const double cx = windLeft - 3 - q / 2;
    const double cy = y + 2 * q + q / 2;
    const double theta = (90 + day.windDir) / 180 * M_PI;
    const QPointF tip(cx + 0.5 * q * std::cos(theta), cy + 0.5 * q * std::sin(theta));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(textColor_), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(cx + 0.2 * q * std::cos(theta + 0.5), cy + 0.2 * q * std::sin(theta + 0.5)),
                     tip);
    painter.drawLine(QPointF(cx + 0.2 * q * std::cos(theta - 0.5), cy + 0.2 * q * std::sin(theta - 0.5)),
                     tip);
    painter.drawLine(QPointF(cx - 0.5 * q * std::cos(theta), cy - 0.5 * q * std::sin(theta)), tip);
    painter.restore();
}
