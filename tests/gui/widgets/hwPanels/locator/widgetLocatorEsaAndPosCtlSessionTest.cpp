// The control over a meteo session linked to a hardware set: the ESA zone
// and its state text follow the session's tuner channel, the release point
// comes from the set's options, and without a locator of its own the control
// uses the session's.
#include "esaTestSupport.h"

#include "hardware/hwTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsLinkedCollection.h"

#include <QCoreApplication>

using esaTest::paletteColour;

namespace {

class lnaChannel : public kvTest::testChannel {
public:
    using hardware::hwTunerChannelBase::storeSwitchMode;
    using kvTest::testChannel::testChannel;
};

hardware::zmBaseStationHardware::devices_t
makeEsaDevices(const std::string& type, const std::string& uid,
               const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    if (type != kvTest::testTunerType)
        return {};
    auto tuner = std::make_shared<kvTest::testTuner>(uid, set);
    tuner->channel = std::make_shared<lnaChannel>(set, tuner.get());
    if (auto s = set.lock())
        s->addComponent(tuner->channel);
    return {tuner, std::make_shared<esaTest::esaLocator>(set)};
}

QRect corners(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r, b));
}

// The needle points north and is half its length at the zenith (hardware
// elevation 0): it reaches 64 pixels up from the centre.
const QRect needleArea = corners(137, 85, 141, 110);

// The session "msess0" on the set "hw0" with its test tuner's channel and the
// test locator; the control shown at 300 x 300 for the session.
class esaSession : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        storeOption("msess0.hardware", std::string("hw0"));
        storeOption("msess0.tunerchannel", int64_t(0));
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.hardwareFactory = hardware::makeHardwareSetFactory(makeEsaDevices);
        makeApp(1, std::move(options));
        session = app_->getSession(0);
        ASSERT_TRUE(session);
        locator = std::dynamic_pointer_cast<esaTest::esaLocator>(set("hw0")->getLocator());
        ASSERT_TRUE(locator);
        channel = std::dynamic_pointer_cast<lnaChannel>(kvTest::tunerOf(*set("hw0"))->channel);
        ASSERT_TRUE(channel);
        control = std::make_unique<widgetLocatorEsaAndPosCtl>();
        control->resize(300, 300);
        control->setAutoRepaint(true);
    }
    void TearDown() override {
        control.reset();
        channel.reset();
        locator.reset();
        session.reset();
        kvTest::hardwareAppTest::TearDown();
    }

    void show(bool ownLocator = true) {
        control->setMeteoSession(session);
        control->setLocator(ownLocator ? locator : nullptr);
        control->show();
        control->timerEventS2();
    }
    QImage image() { return control->grab().toImage(); }
    void releasePoint(double azimuth, double elevation) {
        auto options = set("hw0")->getOptions();
        options->setDouble("releasepoint.az", azimuth, false);
        options->setDouble("releasepoint.el", elevation, false);
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<esaTest::esaLocator> locator;
    std::shared_ptr<lnaChannel> channel;
    std::unique_ptr<widgetLocatorEsaAndPosCtl> control;
};

// The colour a translucent zone gives over the circle's fill.
QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                            top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

} // namespace

TEST_F(esaSession, EsaZoneAndStateTextFollowTheReceiverZone) {
    struct zoneCase {
        const char* name;
        kvBaseTypes::validatableValue<int> mode;
        bool calibrating;
        int zone;       // palette entry of the zone, 0 for none
        int textColour; // palette entry of the state text, 0 for none
    };
    // clang-format off
    const zoneCase cases[] = {
        {"mode invalid", {0, false}, false, 0, 0},
        {"automatic, far", {0, true}, false, 62, 67},
        {"automatic, near", {1, true}, false, 63, 68},
        {"manual, far", {2, true}, false, 62, 67},
        {"manual, near", {3, true}, false, 63, 68},
        {"calibrating, near", {1, true}, true, 63, 69},
    };
    // clang-format on
    // An ESA maximum of 10 in 16 degrees: a zone of 85 pixels each side of the
    // centre; a point inside it clear of the diameters, grids and needle.
    const QPoint inside(139 - 60, 139 + 70);
    const QRect textArea = corners(3, 3, 40, 18);
    const QColor fill = paletteColour(61);
    show();
    double esaX = 0.0;
    for (const zoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel->storeSwitchMode(c.mode);
        locator->calibrating = c.calibrating;
        esaX += 0.1; // a change for the refresh to see
        locator->esaX = esaX;
        control->timerEventS2();
        const QImage picture = image();
        const QColor expected = c.zone ? over(paletteColour(static_cast<size_t>(c.zone)), fill) : fill;
        EXPECT_LE(esaTest::colourDistance(picture.pixelColor(inside), expected), 6)
            << picture.pixelColor(inside).name().toStdString() << " instead of "
            << expected.name().toStdString();
        if (c.textColour) {
            EXPECT_TRUE(
                esaTest::hasColour(picture, textArea, paletteColour(static_cast<size_t>(c.textColour)), 30));
        } else {
            EXPECT_EQ(esaTest::inked(picture, textArea, control->palette().color(control->backgroundRole())),
                      0);
        }
        EXPECT_TRUE(esaTest::hasColour(picture, needleArea, paletteColour(70), 60))
            << "the needle is drawn with or without the zone";
    }
}

TEST_F(esaSession, SessionWithoutTunerChannelShowsNoZone) {
    session->getOptions()->setLLong("tunerchannel", -1);
    session->relinkHardware();
    show();
    const QImage picture = image();
    EXPECT_EQ(picture.pixelColor(139 - 60, 139 + 70).rgb(), paletteColour(61).rgb());
    EXPECT_TRUE(esaTest::hasColour(picture, needleArea, paletteColour(70), 60));
}

TEST_F(esaSession, ReleaseMarkStandsOnTheRimInTheReleasePointsDirection) {
    struct releaseCase {
        const char* name;
        double azimuth;
        bool converts;
        bool mark;
    };
    // The geodetic azimuth is the hardware one: 135 points down right, to the
    // rim 134.5 pixels out.
    const releaseCase cases[] = {
        {"release point at 135", 135.0, true, true},
        {"no release point", -1000.0, true, false},
        {"no geodetic azimuth", 135.0, false, false},
    };
    const QRect rim = corners(231, 231, 237, 237);
    show();
    double esaX = 0.0;
    for (const releaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        releasePoint(c.azimuth, 0.0);
        locator->converts = c.converts;
        esaX += 0.1; // a change for the refresh to see
        locator->esaX = esaX;
        control->timerEventS2();
        const QImage picture = image();
        EXPECT_EQ(esaTest::hasColour(picture, rim, paletteColour(70), 60), c.mark);
    }
}

TEST_F(esaSession, WithoutALocatorOfItsOwnTheControlUsesTheSessions) {
    show(false);
    EXPECT_EQ(control->currentLocator(), locator);
    esaTest::clickAt(*control, {139 + 34, 139});
    ASSERT_EQ(locator->commands.size(), 2u);
    EXPECT_DOUBLE_EQ(locator->commands[0].second, 4.0);
}
