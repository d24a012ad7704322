// The locator ESA and position control: its geometry, the commands that
// clicks send, the smoothed zoom, the offline and square behaviour, the
// translated texts, and what the drawing shows where.
#include "esaTestSupport.h"

#include <QCoreApplication>
#include <QGraphicsBlurEffect>
#include <QTranslator>

#include <cmath>

using esaTest::command_t;
using esaTest::esaControlTest;
using esaTest::paletteColour;

namespace {

class esaControl : public esaControlTest {};

struct geometryCase {
    int width, height;
    QRect bottom, right, plot;
    QPoint centre;
    int radius;
};

QRect cornerRect(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r, b));
}

} // namespace

TEST_F(esaControl, LaysOutStripsAndPlotSquareForItsSize) {
    // clang-format off
    const geometryCase cases[] = {
        {300, 300, cornerRect(6, 276, 272, 295), cornerRect(277, 7, 296, 272), cornerRect(3, 3, 275, 275), {139, 139}, 136},
        {400, 250, cornerRect(6, 226, 372, 245), cornerRect(377, 7, 396, 222), cornerRect(78, 3, 300, 225), {189, 114}, 111},
        {250, 400, cornerRect(6, 376, 222, 395), cornerRect(227, 7, 246, 372), cornerRect(2, 77, 226, 301), {114, 189}, 112},
    };
    // clang-format on
    show();
    for (const geometryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        control->resize(c.width, c.height);
        image();
        EXPECT_EQ(control->scaleZone(widgetLocatorEsaAndPosCtl::zoneBottom).rect, c.bottom);
        EXPECT_EQ(control->scaleZone(widgetLocatorEsaAndPosCtl::zoneRight).rect, c.right);
        EXPECT_EQ(control->plotRect(), c.plot);
        EXPECT_EQ(control->centre(), c.centre);
        EXPECT_EQ(control->radius(), c.radius);
        EXPECT_FALSE(control->scaleZone(widgetLocatorEsaAndPosCtl::zoneLeft).active);
        EXPECT_FALSE(control->scaleZone(widgetLocatorEsaAndPosCtl::zoneTop).active);
    }
}

TEST_F(esaControl, ClicksSendTheTargetsUnderThePointer) {
    struct clickCase {
        const char* name;
        QPoint at;
        std::vector<command_t> sent;
    };
    // 16 degrees over 136 pixels from the centre (139, 139).
    const clickCase cases[] = {
        {"inside the circle: azimuth, then elevation", {139 + 68, 139 - 34}, {{1, 8.0}, {2, -4.0}}},
        {"left edge of the azimuth strip", {6, 285}, {{1, -360.0}}},
        {"right end of the azimuth strip", {272, 285}, {{1, 720.0 * 266 / 267 - 360.0}}},
        {"top edge of the elevation strip", {285, 7}, {{2, -100.0}}},
        {"bottom end of the elevation strip", {290, 272}, {{2, 200.0 * 265 / 266 - 100.0}}},
        {"plot corner outside the circle", {5, 5}, {}},
        {"gap between the plot square and the elevation strip", {276, 139}, {}},
        {"corner between the two strips", {285, 285}, {}},
    };
    show();
    for (const clickCase& c : cases) {
        SCOPED_TRACE(c.name);
        locator->commands.clear();
        esaTest::clickAt(*control, c.at);
        ASSERT_EQ(locator->commands.size(), c.sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(locator->commands[i].first, c.sent[i].first);
            EXPECT_NEAR(locator->commands[i].second, c.sent[i].second, 1e-9);
        }
    }
}

TEST_F(esaControl, PointerValuesFollowTheCurrentPositionAndHalfRanges) {
    locator->azimuth = 100.0;
    locator->elevation = 20.0;
    locator->esaMax = 5.0; // 8 degrees to the rim
    show();
    esaTest::sendMouse(*control, QEvent::MouseMove, {139 - 68, 139 + 17});
    image();
    EXPECT_DOUBLE_EQ(control->pointerAzimuth(), 100.0 - 4.0);
    EXPECT_DOUBLE_EQ(control->pointerElevation(), 20.0 + 1.0);
    esaTest::sendMouse(*control, QEvent::MouseMove, {139, 139 + 136});
    image();
    EXPECT_TRUE(std::isnan(control->pointerAzimuth())) << "the rim is not inside the circle";
    EXPECT_TRUE(std::isnan(control->pointerElevation()));
}

TEST_F(esaControl, ClickBeforeTheFirstPaintSendsTheInitialPointerValues) {
    control->setLocator(locator);
    control->show();
    control->timerEventS2();
    esaTest::sendMouse(*control, QEvent::MouseButtonPress, {139, 139});
    ASSERT_EQ(locator->commands.size(), 2u);
    EXPECT_EQ(locator->commands[0], command_t(1, -1000.0));
    EXPECT_EQ(locator->commands[1], command_t(2, -1000.0));
}

TEST_F(esaControl, ChangedEsaMaximumZoomsInThirdsAndSnapsWithinTwoDegrees) {
    show();
    EXPECT_DOUBLE_EQ(control->displayedHalfRangeH(), 16.0);
    EXPECT_DOUBLE_EQ(control->displayedHalfRangeV(), 16.0);
    locator->esaMax = 20.0;
    for (double expected : {21.333, 24.889, 27.259, 28.840, 29.893, 32.0, 32.0}) {
        control->timerEventS2();
        EXPECT_NEAR(control->displayedHalfRangeH(), expected, 0.001);
        EXPECT_NEAR(control->displayedHalfRangeV(), expected, 0.001);
    }
}

TEST_F(esaControl, InvalidPositionOrEsaPointKeepsThePictureAndBlocksClicks) {
    show();
    const QImage before = image();
    locator->esaX = {};
    locator->azimuth = {50.0};
    control->timerEventS2();
    EXPECT_FALSE(control->isDataValid());
    EXPECT_EQ(image(), before) << "the picture keeps the last valid state";
    esaTest::clickAt(*control, {139, 139});
    EXPECT_TRUE(locator->commands.empty());
    locator->esaX = {0.0};
    control->timerEventS2();
    EXPECT_TRUE(control->isDataValid());
    EXPECT_NE(image(), before) << "the new azimuth shows";
}

TEST_F(esaControl, OfflineLocatorBlursTheControlAndBlocksClicks) {
    show();
    locator->online = false;
    control->timerEventS2();
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(control->graphicsEffect());
    ASSERT_NE(blur, nullptr);
    EXPECT_DOUBLE_EQ(blur->blurRadius(), 4.0);
    esaTest::clickAt(*control, {139, 139});
    EXPECT_TRUE(locator->commands.empty());

    locator->online = true;
    control->timerEventS2();
    EXPECT_EQ(control->graphicsEffect(), nullptr);
    esaTest::clickAt(*control, {139, 139});
    EXPECT_EQ(locator->commands.size(), 2u);
}

TEST_F(esaControl, KeepSquareResizesToTheNewHeight) {
    struct squareCase {
        bool keep;
        QSize after;
        int minimumWidth;
    };
    for (const squareCase& c : {squareCase{true, {200, 200}, 200}, squareCase{false, {300, 200}, 0}}) {
        SCOPED_TRACE(c.keep);
        QWidget owner;
        owner.resize(400, 400);
        auto* square = new widgetLocatorEsaAndPosCtl(&owner);
        square->setKeepSquare(c.keep);
        square->resize(250, 250);
        owner.show();
        QCoreApplication::processEvents();
        square->resize(300, 200);
        EXPECT_EQ(square->size(), c.after);
        EXPECT_EQ(square->minimumWidth(), c.minimumWidth);
    }
}

namespace {

// Marks every text of the control's context, so a test sees which texts were
// translated again.
class markingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QString(context) != "widgetLocatorEsaAndPosCtl")
            return {};
        return "<" + QString::fromUtf8(source) + ">";
    }
};

} // namespace

TEST_F(esaControl, LanguageChangeRebuildsHoverTextsOnly) {
    markingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(control.get(), &change);
    const QString azimuth = control->hoverText(widgetLocatorEsaAndPosCtl::axisAzimuth);
    const QString elevation = control->hoverText(widgetLocatorEsaAndPosCtl::axisElevation);
    const QString nearText = control->nearText();
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(azimuth, QString::fromUtf8("<Set azimuth>\r\n<Geodetic: %1°>"));
    EXPECT_EQ(elevation, QString::fromUtf8("<Set elevation>\r\n<Geodetic: %1°>"));
    EXPECT_EQ(nearText, "Near");
    EXPECT_EQ(control->farText(), "Far");
    EXPECT_EQ(control->calibratingText(), "Calibrating");
}

// ---- Drawing -----------------------------------------------------------------

TEST_F(esaControl, WithoutLocatorOnlyTheFilledCircleIsDrawn) {
    showWith(nullptr);
    const QImage picture = image();
    EXPECT_EQ(picture.pixelColor(139, 139).rgb(), paletteColour(61).rgb());
    EXPECT_EQ(picture.pixelColor(139 + 60, 139 - 60).rgb(), paletteColour(61).rgb());
    const QColor back = background();
    EXPECT_EQ(esaTest::inked(picture, cornerRect(4, 277, 296, 297), back), 0) << "no azimuth strip";
    EXPECT_EQ(esaTest::inked(picture, cornerRect(277, 4, 297, 275), back), 0) << "no elevation strip";
    EXPECT_FALSE(control->scaleZone(widgetLocatorEsaAndPosCtl::zoneBottom).pointFunction);
    esaTest::clickAt(*control, {100, 285});
    EXPECT_EQ(image(), picture) << "the pointer changes nothing";
}

TEST_F(esaControl, StripMarkersStandAtTheCurrentAndTargetPositions) {
    // The base ranges: -360 to 360 across the 267 pixels of the azimuth strip,
    // -100 to 100 down the 266 pixels of the elevation strip.
    locator->azimuth = 0.0;
    locator->targetAzimuth = 0.0;
    locator->elevation = -100.0;
    locator->targetElevation = -100.0;
    show();
    QImage picture = image();
    const QColor back = background();
    // Clear of the baselines' antialiased edges and of the labels.
    EXPECT_GT(esaTest::inked(picture, cornerRect(136, 287, 144, 293), back), 0)
        << "azimuth marker in the middle";
    EXPECT_EQ(esaTest::inked(picture, cornerRect(196, 287, 204, 293), back), 0);
    EXPECT_GT(esaTest::inked(picture, cornerRect(287, 8, 293, 11), back), 0) << "elevation marker at the top";
    EXPECT_EQ(esaTest::inked(picture, cornerRect(287, 136, 293, 142), back), 0);

    locator->targetAzimuth = -240.0; // x = round(120 * 267 / 720 + 6) = 50
    locator->targetElevation = 0.0;  // y = round(100 * 266 / 200 + 7) = 140
    control->timerEventS2();
    picture = image();
    EXPECT_GT(esaTest::inked(picture, cornerRect(47, 287, 53, 293), back), 0) << "target azimuth marker";
    EXPECT_GT(esaTest::inked(picture, cornerRect(136, 287, 144, 293), back), 0)
        << "current azimuth marker stays";
    EXPECT_GT(esaTest::inked(picture, cornerRect(287, 137, 293, 143), back), 0) << "target elevation marker";
}

TEST_F(esaControl, EsaPointIsDrawnOnlyInsideTheZone) {
    struct pointCase {
        double x, y;
        bool drawn;
    };
    // An ESA maximum of 10 shows 16 degrees over 136 pixels: 5 degrees lie 43 pixels out.
    show();
    for (const pointCase& c : {pointCase{5.0, 5.0, true}, pointCase{10.0, 5.0, false},
                               pointCase{5.0, -10.0, false}, pointCase{-12.0, 5.0, false}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        locator->esaX = c.x;
        locator->esaY = c.y;
        control->timerEventS2();
        const QImage picture = image();
        EXPECT_EQ(picture.pixelColor(139 + 43, 139 + 43).rgb() == paletteColour(65).rgb(), c.drawn);
        if (!c.drawn) {
            EXPECT_FALSE(esaTest::hasColour(picture, control->plotRect(), paletteColour(65), 0));
        }
    }
}

TEST_F(esaControl, NeedlePointsAtTheGeodeticAzimuthAndShortensAsTheElevationRises) {
    struct needleCase {
        const char* name;
        bool converts;
        double elevation; // hardware: 0 is the zenith, 90 the horizon
        bool near, far;
    };
    // Up left (geodetic 315); the needle is 128 pixels at most: 0.95 of that
    // at the horizon, half at the zenith.
    const needleCase cases[] = {
        {"at the horizon", true, 90.0, true, true},
        {"at the zenith", true, 0.0, true, false},
        {"without a geodetic azimuth", false, 90.0, false, false},
    };
    const QColor needle = paletteColour(70);
    auto along = [](double distance) {
        const int d = static_cast<int>(std::lround(distance * std::sqrt(0.5)));
        return cornerRect(139 - d - 2, 139 - d - 2, 139 - d + 2, 139 - d + 2);
    };
    locator->azimuthOffset = 315.0;
    show();
    for (const needleCase& c : cases) {
        SCOPED_TRACE(c.name);
        locator->converts = c.converts;
        locator->elevation = c.elevation;
        locator->targetElevation = c.elevation;
        control->timerEventS2();
        const QImage picture = image();
        EXPECT_EQ(esaTest::hasColour(picture, along(40), needle, 60), c.near);
        EXPECT_EQ(esaTest::hasColour(picture, along(100), needle, 60), c.far);
    }
}

TEST_F(esaControl, HoveringAStripSwapsItsLabelForTheHoverBox) {
    show();
    const QColor back = background();
    // The markers stand in the middle with more room on their left: the label
    // sits at the strip's left end, outside the circle.
    const QRect label = cornerRect(10, 262, 70, 292);
    const QImage plain = image();
    ASSERT_GT(esaTest::inked(plain, label, back), 0);

    esaTest::sendMouse(*control, QEvent::MouseMove, {200, 285});
    const QImage hovered = image();
    EXPECT_EQ(esaTest::inked(hovered, label, back), 0) << "the label gives way while the strip is hovered";
    EXPECT_GT(esaTest::differing(plain, hovered, cornerRect(198, 277, 202, 293)), 0)
        << "a line across the strip";
    EXPECT_GT(esaTest::differing(plain, hovered, cornerRect(99, 119, 179, 159)), 0)
        << "the box in the middle";
    EXPECT_TRUE(std::isnan(control->pointerAzimuth())) << "no cross-hair outside the circle";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control.get(), &leave);
    EXPECT_EQ(image(), plain) << "leaving brings the label back";
}

TEST_F(esaControl, CrossHairLabelUnderThePointerIsLeftOut) {
    struct crossCase {
        QPoint pointer;
        bool upperLabel;
    };
    // At x = 169 the circle reaches 133 pixels up: the upper azimuth label's
    // box spans the rows from 4 down; its text ("104") is drawn in the hover
    // pen on both sides of the cross-hair's vertical line.
    locator->azimuthOffset = 100.0;
    show();
    const QImage plain = image();
    const QColor pen = paletteColour(66);
    for (const crossCase& c : {crossCase{{169, 10}, false}, crossCase{{169, 60}, true}}) {
        SCOPED_TRACE(c.pointer.y());
        esaTest::sendMouse(*control, QEvent::MouseMove, c.pointer);
        const QImage picture = image();
        const bool text = esaTest::hasColour(picture, cornerRect(154, 13, 166, 24), pen, 60) ||
                          esaTest::hasColour(picture, cornerRect(172, 13, 184, 24), pen, 60);
        EXPECT_EQ(text, c.upperLabel);
        EXPECT_GT(esaTest::differing(plain, picture, cornerRect(167, 100, 171, 110)), 0) << "the cross-hair";
    }
}

TEST_F(esaControl, TinyControlsDrawWithoutGridsAndStayUsable) {
    // Below 39 pixels of plot no grid step exists: every grid value is
    // skipped and the walk ends; below the strips' room the circle vanishes.
    show();
    for (const QSize& size : {QSize(60, 60), QSize(40, 40), QSize(10, 10), QSize(25, 300)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        control->resize(size);
        const QImage picture = image();
        EXPECT_EQ(picture.size(), size);
        locator->commands.clear();
        esaTest::clickAt(*control, control->centre());
        EXPECT_EQ(locator->commands.size(), control->radius() > 0 ? 2u : 0u);
    }
}
