// The walk over every serial-port endpoint: the hardware sets' serial lines
// before the application components, the early end, and lookups by path.
#include "components/comPortEnumeration.h"
#include "comPort/comport.h"
#include "components/componentsTestSupport.h"
#include "components/localWeatherStation/weatherStationKMMIK.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/ostra-eth-sb/serialPortOstraComponent.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"

#include <gtest/gtest.h>

namespace {

class comPortEnumerationTest : public kvTest::componentsAppTest {
protected:
    // One set with the base-station tuner (two serial lines) bound to no
    // board, and two system serial port components.
    void makeStation(int hardwareSets = 1) {
        std::vector<std::pair<std::string, std::string>> texts;
        for (int i = 0; i < hardwareSets; ++i) {
            const std::string set = "hw" + std::to_string(i) + ".";
            texts.emplace_back(set + "tunertype", bsOstraEth::tunerTypeName);
            texts.emplace_back(set + "tuneruid", "enumeration-test");
            texts.emplace_back(set + "tunersearchsubnet", "127.255.255.255");
        }
        makeApp(1, texts, hardwareSets);
        setRows({{"comp.sysCport", "U1", "port A"}, {"comp.kmmik", "U2", "station"}, {"comp.sysCport", "U3", "port B"}});
    }

    std::vector<std::string> paths(int stopAfter = -1) {
        std::vector<std::string> out;
        helpers::forEachComPortEndpoint(
            *app_, [&](const std::string& path, std::shared_ptr<cport::comPortInterface>& endpoint) {
                EXPECT_TRUE(endpoint);
                out.push_back(path);
                return int(out.size()) == stopAfter;
            });
        return out;
    }
};

} // namespace

TEST_F(comPortEnumerationTest, HardwareLinesComeBeforeComponents) {
    makeStation();
    const std::vector<std::string> expected = {"hw:\\hw0\\sport0", "hw:\\hw0\\sport1", "app:\\comp.sysCport\\port A",
                                               "app:\\comp.sysCport\\port B"};
    EXPECT_EQ(paths(), expected);
    // The set's status page sorts its components; the lines keep their order.
    app_->findHardware("hw0")->sortComponents();
    EXPECT_EQ(paths(), expected);
    // A callback that answers true ends the walk.
    EXPECT_EQ(paths(1), std::vector<std::string>{"hw:\\hw0\\sport0"});
    EXPECT_EQ(paths(3).size(), 3u);

    std::vector<std::string> bare;
    helpers::enumareteCPorts(*app_, [&](const std::string& path, cport::comPortInterface* endpoint) {
        EXPECT_TRUE(endpoint);
        bare.push_back(path);
        return false;
    });
    EXPECT_EQ(bare, expected);
}

TEST_F(comPortEnumerationTest, FindByExactPath) {
    makeStation();
    auto tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(app_->findHardware("hw0")->getTuner());
    ASSERT_TRUE(tuner);
    struct findCase {
        const char* path;
        bool found;
    };
    const findCase cases[] = {
        {"hw:\\hw0\\sport1", true},  {"hw:\\HW0\\sport1", false}, {"hw:\\hw0\\Sport1", false},
        {"hw:\\hw0\\sport2", false}, {"app:\\comp.sysCport\\port B", true}, {"app:\\comp.sysCport\\PORT B", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(helpers::findEndpointByPath(*app_, c.path) != nullptr, c.found);
    }
    EXPECT_EQ(helpers::findEndpointByPath(*app_, "hw:\\hw0\\sport1").get(),
              static_cast<cport::comPortInterface*>(tuner->getSerialPort(1).get()));
}

TEST_F(comPortEnumerationTest, NothingToWalk) {
    makeApp(1);
    EXPECT_TRUE(paths().empty());
    EXPECT_FALSE(helpers::findEndpointByPath(*app_, "hw:\\hw0\\sport0"));
}

TEST_F(comPortEnumerationTest, StationsOfferTheHardwareLines) {
    makeStation();
    const auto choices = comps::weatherStationBase::endpointChoices(*app_);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].first, "hw:\\hw0\\sport0");
    EXPECT_EQ(choices[0].second, "Embedded RS-485 [hw:\\hw0\\sport0]");
    EXPECT_EQ(choices[2].first, "app:\\comp.sysCport\\port A");
}
