// The frequency dial: its size from the digit layout, the digits it draws,
// arrow steps clamped to the channel's range (the test channel and the
// base-station tuner's own), the repeat of a held arrow, the roller, the
// read-back and the grey look of a channel without a frequency.
#include "gui/widgets/hwPanels/hardware/tunerPanelTestSupport.h"
#include "gui/widgets/hwPanels/hardware/widgetFrequencyController.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

using zone_t = widgetFrequencyController::arrowZone_t;

// The arrow zone of digit position `digit` (0 leftmost), up or down, as the last paint laid it out.
zone_t zoneOf(const widgetFrequencyController& dial, int digit, int direction) {
    // Laid out digit by digit, the up arrow first.
    const size_t i = size_t(2 * digit + (direction > 0 ? 0 : 1));
    return i < dial.arrowZones().size() ? dial.arrowZones()[i] : zone_t();
}

// The frame's rounded corners blend with the background: the inside counts.
bool sameInside(const QImage& drawn, const QImage& frame) {
    for (int y = 2; y < frame.height() - 2; ++y)
        for (int x = 2; x < frame.width() - 2; ++x)
            if (drawn.pixel(x, y) != frame.pixel(x, y))
                return false;
    return true;
}

void paint(widgetFrequencyController& dial) {
    dial.grab(); // lays out the arrow zones
}

// The pointer moved over the dial (with the buttons held).
void moveTo(widgetFrequencyController& dial, QPoint pos, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, pos, dial.mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&dial, &move);
}

void clickArrow(widgetFrequencyController& dial, int digit, int direction) {
    const zone_t zone = zoneOf(dial, digit, direction);
    ASSERT_NE(zone.direction, 0) << "no zone for digit " << digit;
    moveTo(dial, zone.rect.center());
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, zone.rect.center());
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, zone.rect.center());
}

class frequencyDialTest : public kvTest::tunerPanelTest {
protected:
    void bind(widgetFrequencyController& dial) {
        dial.setMeteoSession(session);
        dial.show();
        dial.updateTimerEvent();
        paint(dial);
    }
};

} // namespace

TEST(FrequencyDial, SizeFollowsDigitsAndPoint) {
    struct sizeCase {
        int digits;
        int fraction;
        QSize size;
    };
    for (const sizeCase& c : {sizeCase{7, 1, {178, 50}}, sizeCase{5, 1, {128, 50}}, sizeCase{7, 0, {173, 50}},
                              sizeCase{1, 0, {23, 50}}}) {
        widgetFrequencyController dial;
        dial.setDigitCount(c.digits);
        dial.setFractionDigits(c.fraction);
        EXPECT_EQ(dial.size(), c.size) << c.digits << " digits, " << c.fraction << " after the point";
        EXPECT_EQ(dial.minimumSize(), dial.maximumSize());
    }
}

TEST_F(frequencyDialTest, DigitsArrowsAndPointAreWhereTheLayoutSays) {
    struct digitsCase {
        double hertz;
        int digits;
        int fraction;
        int exponent;
        std::vector<int> shown;
    };
    const digitsCase cases[] = {
        {1234567890.0, 7, 1, 2, {2, 3, 4, 5, 6, 7, 8}},
        {403123456.0, 7, 1, 2, {4, 0, 3, 1, 2, 3, 4}},
        {1680500000.0, 5, 1, 5, {1, 6, 8, 0, 5}},
        {402000000.0, 4, 0, 5, {4, 0, 2, 0}},
    };
    startWith(kvTest::panelTunerType);
    const QImage strip = QImage(widgetFrequencyController::digitsImagePath).convertToFormat(QImage::Format_ARGB32);
    const QImage point = QImage(widgetFrequencyController::pointImagePath).convertToFormat(QImage::Format_ARGB32);
    for (const digitsCase& c : cases) {
        SCOPED_TRACE(c.hertz);
        channel().frequency = {c.hertz, true};
        widgetFrequencyController dial;
        dial.setDigitCount(c.digits);
        dial.setFractionDigits(c.fraction);
        dial.setUnitExponent(c.exponent);
        bind(dial);
        ASSERT_DOUBLE_EQ(dial.frequency(), c.hertz);
        const QImage image = dial.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(dial.arrowZones().size(), size_t(2 * c.digits));
        int x = 0;
        uint64_t place = 1;
        for (int i = 1; i < c.digits; ++i)
            place *= 10;
        for (int i = 0; i < c.digits; ++i) {
            const QImage drawn = image.copy(x, 9, 23, 32);
            const QImage expected = strip.copy(0, (9 - c.shown[size_t(i)]) * 32, 23, 32);
            EXPECT_TRUE(sameInside(drawn, expected)) << "digit " << i;
            const zone_t up = dial.arrowZones()[size_t(2 * i)];
            const zone_t down = dial.arrowZones()[size_t(2 * i + 1)];
            EXPECT_EQ(up.rect, QRect(x, 0, 23, 9));
            EXPECT_EQ(down.rect, QRect(x, 41, 23, 9));
            EXPECT_EQ(up.direction, 1);
            EXPECT_EQ(down.direction, -1);
            EXPECT_EQ(up.placeValue, place);
            x += 23 + 2;
            if (c.fraction > 0 && i == c.digits - c.fraction - 1) {
                EXPECT_EQ(image.pixel(x + 2, 41 - 3), point.pixel(2, 2)) << "the point after digit " << i;
                x += 5;
            }
            place /= 10;
        }
    }
}

TEST_F(frequencyDialTest, ArrowStepsGoToTheChannelClampedToItsRange) {
    struct stepCase {
        const char* name;
        double start;
        int digit;
        int direction;
        double sent;
    };
    const stepCase cases[] = {
        {"last digit up: 100 Hz", 403000000, 6, +1, 403000100},
        {"last digit down", 403000000, 6, -1, 402999900},
        {"kHz digit up", 403000000, 5, +1, 403001000},
        {"first digit up: 100 MHz, to the maximum", 403000000, 0, +1, 406000000},
        {"first digit down, to the minimum", 403000000, 0, -1, 400000000},
        {"MHz digit down", 403500000, 2, -1, 402500000},
        {"to the maximum from just below", 405999900, 6, +1, 406000000},
    };
    startWith(kvTest::panelTunerType);
    for (const stepCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel().frequency = {c.start, true};
        channel().sentFrequencies.clear();
        widgetFrequencyController dial;
        bind(dial);
        QSignalSpy changes(&dial, &widgetFrequencyController::onChangeFreq);
        clickArrow(dial, c.digit, c.direction);
        EXPECT_EQ(channel().sentFrequencies, std::vector<double>({c.sent}));
        EXPECT_DOUBLE_EQ(dial.frequency(), c.sent);
        ASSERT_EQ(changes.size(), 1);
        EXPECT_DOUBLE_EQ(changes[0][0].toDouble(), c.sent);
    }
}

TEST_F(frequencyDialTest, RangeLimitsOnlyWhereTheChannelKnowsThem) {
    startWith(kvTest::panelTunerType);
    channel().maximum = {};
    channel().minimum = {};
    widgetFrequencyController dial;
    bind(dial);
    clickArrow(dial, 0, +1);
    clickArrow(dial, 0, +1);
    EXPECT_EQ(channel().sentFrequencies, std::vector<double>({503000000, 603000000}));
}

TEST_F(frequencyDialTest, HeldArrowRepeatsAtTheMaximumAndStopsOffTheArrow) {
    startWith(kvTest::panelTunerType);
    channel().frequency = {405999900, true};
    widgetFrequencyController dial;
    bind(dial);
    const zone_t up = zoneOf(dial, 6, +1);
    moveTo(dial, up.rect.center());
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, up.rect.center());
    EXPECT_TRUE(dial.repeatTimer().isActive());
    EXPECT_EQ(dial.repeatTimer().interval(), widgetFrequencyController::firstRepeatMs);
    dial.mouseTimerEvent();
    EXPECT_EQ(dial.repeatTimer().interval(), widgetFrequencyController::repeatMs);
    dial.mouseTimerEvent();
    EXPECT_EQ(channel().sentFrequencies, std::vector<double>(3, 406000000.0)) << "sent again at every repeat";
    EXPECT_DOUBLE_EQ(dial.frequency(), 406000000.0);

    // Off the arrow while held: the next tick stops the repetition.
    moveTo(dial, QPoint(up.rect.center().x(), 25), Qt::LeftButton);
    EXPECT_EQ(dial.hoveredZone().direction, 0);
    dial.mouseTimerEvent();
    EXPECT_FALSE(dial.repeatTimer().isActive());
    EXPECT_EQ(channel().sentFrequencies.size(), 3u);
}

TEST_F(frequencyDialTest, PressesThatMakeNoStep) {
    startWith(kvTest::panelTunerType);
    widgetFrequencyController dial;
    bind(dial);
    // Over a digit, not an arrow.
    moveTo(dial, QPoint(10, 25));
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, QPoint(10, 25));
    EXPECT_FALSE(dial.repeatTimer().isActive());
    // Another button over an arrow.
    const zone_t up = zoneOf(dial, 6, +1);
    moveTo(dial, up.rect.center());
    QTest::mousePress(&dial, Qt::RightButton, Qt::NoModifier, up.rect.center());
    EXPECT_FALSE(dial.repeatTimer().isActive());
    // The release ends a held arrow.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, up.rect.center());
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, up.rect.center());
    EXPECT_FALSE(dial.repeatTimer().isActive());
    EXPECT_EQ(channel().sentFrequencies, std::vector<double>({403000100}));
}

TEST_F(frequencyDialTest, InvalidFrequencyGreysTheDialUntilTheChannelHasOneAgain) {
    startWith(kvTest::panelTunerType);
    widgetFrequencyController dial;
    bind(dial);
    channel().frequency = {};
    dial.updateTimerEvent();
    EXPECT_TRUE(dial.isGray());
    EXPECT_DOUBLE_EQ(dial.frequency(), 0.0);
    clickArrow(dial, 6, +1);
    EXPECT_TRUE(channel().sentFrequencies.empty()) << "a grey dial ignores presses";
    EXPECT_FALSE(dial.repeatTimer().isActive());

    channel().frequency = {402500000, true};
    ASSERT_TRUE(kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !dial.isGray();
    }));
    EXPECT_DOUBLE_EQ(dial.frequency(), 402500000.0);
    EXPECT_TRUE(channel().sentFrequencies.empty()) << "the read-back sends nothing";
}

TEST_F(frequencyDialTest, HiddenDialReadsNothingBack) {
    startWith(kvTest::panelTunerType);
    widgetFrequencyController dial;
    dial.setMeteoSession(session);
    channel().frequency = {401000000, true};
    dial.updateTimerEvent();
    EXPECT_DOUBLE_EQ(dial.frequency(), 403123456.0);
}

TEST_F(frequencyDialTest, RollerTunesByAngleAndDistanceOrByTheFixedStep) {
    struct rollCase {
        float angle;
        float radius;
        double step;
        bool fixed;
        double change;
    };
    const rollCase cases[] = {
        {3.0f, 40.0f, 0.0, false, 270.0},
        {-2.0f, 0.0f, 0.0, false, -20.0},
        {3.0f, 40.0f, 10000.0, true, 30000.0},
        {-1.5f, 5.0f, 10000.0, true, -15000.0},
    };
    startWith(kvTest::panelTunerType);
    for (const rollCase& c : cases) {
        channel().frequency = {403000000, true};
        channel().sentFrequencies.clear();
        widgetFrequencyController dial;
        bind(dial);
        dial.setRollerStep(c.step, c.fixed);
        QSignalSpy changes(&dial, &widgetFrequencyController::onChangeFreq);
        dial.changeFreqByRoller(c.angle, c.radius);
        EXPECT_EQ(channel().sentFrequencies, std::vector<double>({403000000 + c.change})) << c.angle;
        EXPECT_TRUE(changes.isEmpty());
    }
}

TEST(FrequencyDial, WithoutASessionOnlyTheShownValueChanges) {
    widgetFrequencyController dial;
    dial.show();
    paint(dial);
    clickArrow(dial, 6, +1);
    EXPECT_DOUBLE_EQ(dial.frequency(), 403123556.0);
    dial.updateTimerEvent();
    EXPECT_DOUBLE_EQ(dial.frequency(), 403123556.0);
}

// The base-station tuner's channel: its fixed range and its answer to a request.
TEST_F(frequencyDialTest, BaseStationChannelClampsToItsBand) {
    startWith(bsOstraEth::tunerTypeName, [this] { storeOption("hw0.tuneruid", std::string("01AB")); });
    auto real = session->getTunerChannel().lock();
    ASSERT_TRUE(real);
    // The channel's frequency is known once the board reported; a request
    // then replaces the reported one.
    ASSERT_TRUE(boardStatus(403000000, -80.0f, 0, 0));
    real->setFrequency(405999900.0);
    widgetFrequencyController dial;
    bind(dial);
    ASSERT_FALSE(dial.isGray());
    ASSERT_DOUBLE_EQ(dial.frequency(), 405999900.0);
    clickArrow(dial, 6, +1);
    clickArrow(dial, 6, +1);
    EXPECT_DOUBLE_EQ(real->getFrequency().value, 406000000.0);
    EXPECT_DOUBLE_EQ(dial.frequency(), 406000000.0);
    clickArrow(dial, 0, -1);
    EXPECT_DOUBLE_EQ(real->getFrequency().value, 400000000.0);
    dial.updateTimerEvent();
    EXPECT_DOUBLE_EQ(dial.frequency(), 400000000.0);
}
