#include "gui/guiUtils/qStyleBoxes.h"

#include "gui/guiUtils/designConfig.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <cmath>

namespace {

constexpr int sampleWidth = 45;
constexpr int sampleHeight = 12;
constexpr QSize sampleIconSize(45, 15);

struct colorEntry_t {
    const char* text;
    unsigned paletteIndex;
};

constexpr colorEntry_t colorEntries[] = {
    {QT_TRANSLATE_NOOP("QColorBox", "Wind speed"), 2},
    {QT_TRANSLATE_NOOP("QColorBox", "Wind direction"), 3},
    {QT_TRANSLATE_NOOP("QColorBox", "Temperature"), 0},
    {QT_TRANSLATE_NOOP("QColorBox", "Humidity"), 1},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 1"), 30},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 2"), 31},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 3"), 32},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 4"), 33},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 5"), 34},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 6"), 35},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 7"), 36},
    {QT_TRANSLATE_NOOP("QColorBox", "Graphic color 8"), 37},
};

struct lineEntry_t {
    const char* text;
    lineType_t type;
};

constexpr lineEntry_t lineEntries[] = {
    {QT_TRANSLATE_NOOP("QLineTypeBox", "1px solid"), {1, 1}}, {QT_TRANSLATE_NOOP("QLineTypeBox", "2px solid"), {2, 1}},
    {QT_TRANSLATE_NOOP("QLineTypeBox", "3px solid"), {3, 1}}, {QT_TRANSLATE_NOOP("QLineTypeBox", "4px solid"), {4, 1}},
    {QT_TRANSLATE_NOOP("QLineTypeBox", "1px dash"), {1, 2}},  {QT_TRANSLATE_NOOP("QLineTypeBox", "2px dash"), {2, 2}},
    {QT_TRANSLATE_NOOP("QLineTypeBox", "3px dash"), {3, 2}},  {QT_TRANSLATE_NOOP("QLineTypeBox", "4px dash"), {4, 2}},
    {QT_TRANSLATE_NOOP("QLineTypeBox", "1px dot"), {1, 3}},   {QT_TRANSLATE_NOOP("QLineTypeBox", "2px dot"), {2, 3}},
    {QT_TRANSLATE_NOOP("QLineTypeBox", "3px dot"), {3, 3}},   {QT_TRANSLATE_NOOP("QLineTypeBox", "4px dot"), {4, 3}},
};

} // namespace

QColorBox::QColorBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(sampleIconSize);
    QPixmap swatch(sampleWidth, sampleHeight);
    const DesignConfig& design = DesignConfig::instance();
    for (const auto& entry : colorEntries) {
        swatch.fill(design.color(entry.paletteIndex));
        addItem(QIcon(swatch), tr(entry.text), entry.paletteIndex);
    }
}

QColorBox::~QColorBox() = default;

void QColorBox::setCurrentColorIndex(unsigned index) {
    for (int i = 0; i < count(); ++i) {
        bool ok = false;
        if (itemData(i).toUInt(&ok) == index && ok) {
            setCurrentIndex(i);
            return;
        }
    }
}

unsigned QColorBox::currentColorIndex() const {
    bool ok = false;
    const unsigned index = currentData().toUInt(&ok);
    return ok ? index : 0;
}

void QColorBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const QModelIndex current = model()->index(currentIndex(), 0, rootModelIndex());
    QPalette pal = palette();
    const QVariant background = current.data(Qt::BackgroundRole);
    if (background.canConvert<QColor>())
        pal.setBrush(QPalette::All, QPalette::Button, background.value<QColor>());
    const QVariant foreground = current.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>())
        pal.setBrush(QPalette::All, QPalette::ButtonText, foreground.value<QColor>());
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.palette = pal;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QLineTypeBox::QLineTypeBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(sampleIconSize);
    QPixmap sample(sampleWidth, sampleHeight);
    for (const auto& entry : lineEntries) {
        {
            QPainter painter(&sample);
            painter.setPen(QPen(QColor(0, 0, 0), entry.type.width, static_cast<Qt::PenStyle>(entry.type.style)));
            painter.setBackground(QColor(Qt::white));
            painter.eraseRect(sample.rect());
            painter.drawLine(0, 6, sampleWidth, 6);
        }
        addItem(QIcon(sample), tr(entry.text), 1);
        lineTypes_.push_back(entry.type);
    }
}

QLineTypeBox::~QLineTypeBox() = default;

lineType_t QLineTypeBox::currentLineType() const {
    const int index = currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= lineTypes_.size())
        return lineTypes_.empty() ? lineType_t{} : lineTypes_.front();
    return lineTypes_[static_cast<size_t>(index)];
}

void QLineTypeBox::setCurrentLineType(const lineType_t& type) {
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < lineTypes_.size(); ++i) {
        if (lineTypes_[i].style != type.style)
            continue;
        const double distance = std::fabs(lineTypes_[i].width - type.width);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
        setCurrentIndex(best);
}
