// The small widgets: the turned push button's size hint, the animated
// pointer's fade and end, the colour and line-type boxes, the wrapping
// header and the grey copy of images.
#include "gui/guiUtils/disabledPixmap.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/orientablePushButton.h"
#include "gui/guiUtils/qAnimPointer.h"
#include "gui/guiUtils/qHeaderViewCustom.h"
#include "gui/guiUtils/qStyleBoxes.h"
#include "support/wholeTexts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <string>

namespace {

class headerProbe : public QHeaderViewCustom {
public:
    using QHeaderViewCustom::QHeaderViewCustom;
    using QHeaderViewCustom::sectionSizeFromContents;
};

void runDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(OrientablePushButton, SizeHintTurnsWithTheButton) {
    OrientablePushButton button("Vertical button");
    button.setOrientation(OrientablePushButton::horizontal);
    const QSize natural = button.sizeHint();
    ASSERT_GT(natural.width(), natural.height());
    struct hintCase {
        int orientation;
        int minimumLength;
        QSize hint;
    };
    const hintCase cases[] = {
        {0, -1, natural},
        {0, natural.width() + 50, natural}, // no effect while horizontal
        {2, -1, natural.transposed()},
        {2, 0, natural.transposed()},
        {2, natural.width() + 20, QSize(natural.height(), natural.width() + 20)},
        {2, natural.width() - 10, natural.transposed()},
        {1, natural.width() + 20, QSize(natural.height(), natural.width() + 20)},
    };
    // Its text with the button's margins, as a person measures it.
    const int textLength = kvTest::textWidth(button.fontMetrics(), button.text()) +
                           2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    for (const auto& c : cases) {
        button.setOrientation(c.orientation);
        button.setMinimumLength(c.minimumLength);
        EXPECT_EQ(button.sizeHint(), c.hint) << c.orientation << " " << c.minimumLength;
        // Crowded, a turned button gives way down to its text, never below it.
        const QSize least = button.minimumSizeHint();
        if (c.orientation == OrientablePushButton::horizontal) {
            EXPECT_EQ(least, natural);
            continue;
        }
        EXPECT_EQ(least.width(), natural.height()) << c.orientation << " " << c.minimumLength;
        EXPECT_GE(least.height(), textLength) << c.orientation << " " << c.minimumLength;
        EXPECT_LE(least.height(), natural.width()) << c.orientation << " " << c.minimumLength;
    }
}

TEST(OrientablePushButton, StartsTurnedAndPaintsInEveryOrientation) {
    OrientablePushButton button("Turned");
    EXPECT_EQ(button.orientation(), OrientablePushButton::counterClockwise);
    button.resize(30, 90);
    QImage images[3];
    for (int orientation = 0; orientation < 3; ++orientation) {
        button.setOrientation(orientation);
        images[orientation] = button.grab().toImage();
        EXPECT_FALSE(images[orientation].isNull());
    }
    // The text is drawn differently turned either way.
    EXPECT_NE(images[1], images[2]);
    EXPECT_NE(images[0], images[2]);
}

TEST(QAnimPointer, PlacedAroundItsCentre) {
    QWidget parent;
    auto* pointer = new QAnimPointer(100, 50, 41, Qt::red, {}, &parent);
    EXPECT_EQ(pointer->geometry(), QRect(80, 30, 41, 41));
    EXPECT_TRUE(pointer->isVisibleTo(&parent));
}

TEST(QAnimPointer, FadesInStaysFadesOutAndGoesAfter81Ticks) {
    QWidget parent;
    QPointer<QAnimPointer> pointer = new QAnimPointer(50, 50, 30, Qt::blue, {}, &parent);
    EXPECT_EQ(pointer->alpha(), 30); // first paint, before any tick
    const std::pair<int, int> alphas[] = {{1, 52},   {9, 228},  {10, 255}, {40, 255},
                                          {70, 255}, {71, 228}, {80, 30},  {81, 8}};
    for (const auto& [tick, alpha] : alphas) {
        while (pointer && pointer->ticks() < tick)
            pointer->onUpdTmr();
        ASSERT_TRUE(pointer);
        EXPECT_EQ(pointer->alpha(), alpha) << tick;
        if (tick == 80) {
            runDeferredDeletes(); // nothing scheduled yet
            EXPECT_TRUE(pointer);
        }
    }
    runDeferredDeletes();
    EXPECT_FALSE(pointer);
}

TEST(QAnimPointer, GoesAtTheFirstTickItMayNotLive) {
    QWidget parent;
    int asked = 0;
    QPointer<QAnimPointer> pointer = new QAnimPointer(
        50, 50, 30, Qt::blue, [&](const QAnimPointer*) { return ++asked < 3; }, &parent);
    pointer->onUpdTmr();
    pointer->onUpdTmr();
    EXPECT_TRUE(pointer->isVisibleTo(&parent));
    pointer->onUpdTmr();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(pointer->isVisibleTo(&parent));
    runDeferredDeletes();
    EXPECT_FALSE(pointer);
}

TEST(QLineTypeBox, NearestWidthOfTheStyle) {
    QLineTypeBox box;
    EXPECT_EQ(box.count(), 12);
    EXPECT_EQ(box.currentText(), "1px solid");
    EXPECT_EQ(box.currentLineType().width, 1);
    EXPECT_EQ(box.currentLineType().style, 1);
    struct pickCase {
        lineType_t wanted;
        QString selected;
    };
    const pickCase cases[] = {
        {{2.5, 2}, "2px dash"}, // 2 and 3 are as near; the earlier wins
        {{9, 3}, "4px dot"},
        {{0.2, 1}, "1px solid"},
        {{3.4, 1}, "3px solid"},
        {{1, 5}, "3px solid"}, // no such style: unchanged
    };
    for (const auto& c : cases) {
        box.setCurrentLineType(c.wanted);
        EXPECT_EQ(box.currentText(), c.selected) << c.wanted.width << "/" << c.wanted.style;
    }
    EXPECT_EQ(box.currentLineType().width, 3);
    EXPECT_EQ(box.currentLineType().style, 1);
}

TEST(QColorBox, EntriesCarryTheirPaletteIndexAndDesignColour) {
    QColorBox box;
    ASSERT_EQ(box.count(), 12);
    EXPECT_EQ(box.currentText(), "Wind speed");
    EXPECT_EQ(box.currentColorIndex(), 2u);
    const DesignConfig& design = DesignConfig::instance();
    for (int i = 0; i < box.count(); ++i) {
        const unsigned index = box.itemData(i).toUInt();
        const QImage swatch = box.itemIcon(i).pixmap(45, 12).toImage();
        EXPECT_EQ(QColor(swatch.pixel(20, 6)), design.color(index)) << i;
    }
    box.setCurrentColorIndex(30);
    EXPECT_EQ(box.currentText(), "Graphic color 1");
    EXPECT_EQ(box.currentColorIndex(), 30u);
    box.setCurrentColorIndex(4); // no entry has it
    EXPECT_EQ(box.currentText(), "Graphic color 1");
    box.setCurrentColorIndex(1);
    EXPECT_EQ(box.currentText(), "Humidity");
    EXPECT_FALSE(box.grab().isNull());
}

TEST(QHeaderViewCustom, SectionsGrowToTheWrappedText) {
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({"T", "Pressure calculated from the sonde's own measurements"});
    QTableView view;
    auto* header = new headerProbe(Qt::Horizontal);
    view.setModel(&model);
    view.setHorizontalHeader(header);
    header->resizeSection(0, 80);
    header->resizeSection(1, 80);
    EXPECT_TRUE(header->defaultAlignment() & Qt::AlignHCenter);
    EXPECT_TRUE(header->defaultAlignment() & Qt::AlignVCenter);
    EXPECT_TRUE(header->defaultAlignment() & Qt::TextWordWrap);
    // Without a style sheet the style writes the title inside the header's
    // margin on every side: wrapped at the width inside them, and as high as
    // its lines and the margins.
    // Asked with the header's own option: the margin scales with the screen's dots per inch.
    QStyleOptionHeader option;
    option.initFrom(header);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
    for (int section : {0, 1}) {
        const QString text = model.headerData(section, Qt::Horizontal).toString();
        const QSize expected = header->fontMetrics()
                                   .boundingRect(QRect(0, 0, 80 - 2 * margin, 5000),
                                                 static_cast<int>(header->defaultAlignment()), text)
                                   .size() +
                               QSize(2 * margin, 2 * margin);
        EXPECT_EQ(header->sectionSizeFromContents(section), expected) << section;
    }
    EXPECT_GT(header->sectionSizeFromContents(1).height(), header->sectionSizeFromContents(0).height());
}

TEST(DisabledPixmap, GreyWithAThirdOfTheAlpha) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(100, 200, 50, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage grey = makeDisabledPixmap(QPixmap::fromImage(image)).toImage().convertToFormat(QImage::Format_ARGB32);
    // (11 x 100 + 16 x 200 + 5 x 50) / 32 = 142; the pixmap keeps the
    // colour premultiplied, which may cost one step.
    const QRgb p = grey.pixel(0, 0);
    EXPECT_EQ(qAlpha(p), 85);
    EXPECT_NEAR(qRed(p), 142, 1);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qRed(p), qBlue(p));
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 0);
    EXPECT_TRUE(makeDisabledPixmap(QPixmap()).isNull());
}
