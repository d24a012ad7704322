#include "components/localWeatherStation/weatherStationWS500UMB.h"
#include "utilities/translationMarks.h"

namespace comps {

namespace {
// The failure notification of the base class, shown in this station's context.
[[maybe_unused]] constexpr const char* ws500FailureTexts[] = {
    KV_TRANSLATE_NOOP("comps::weatherStationWS500UMB", "Weather station"),
    KV_TRANSLATE_NOOP("comps::weatherStationWS500UMB", "Connection endpoint not found!"),
    KV_TRANSLATE_NOOP("comps::weatherStationWS500UMB", "Cannot open connection endpoint. Err: %1"),
};
} // namespace

namespace {

enum channel_t : uint16_t { temperature = 100, humidity = 200, pressure = 300, speed = 400, direction = 500 };

} // namespace

weatherStationWS500UMB::weatherStationWS500UMB(kvApp::kvApplication& application)
    : weatherStationBase(
          application,
          {trContext, KV_TRANSLATE_NOOP("comps::weatherStationWS500UMB", "Weather station WS500-UMB worker"),
           100, cport::cpConfiguration{19200, 8, 1, 0}}) {
    startWorker();
}

weatherStationWS500UMB::~weatherStationWS500UMB() {
    stopWorker();
}

const componentDescription& weatherStationWS500UMB::description() {
    static const componentDescription d{dt::trString("WS500-UMB weather station", trContext),
                                        componentDescription::creatable, "comp.ws500"};
    return d;
}

std::vector<uint8_t> weatherStationWS500UMB::request() {
    return umb::channelsRequest(stationAddress, ownAddress,
                                {temperature, humidity, pressure, speed, direction});
}

stationReading_t weatherStationWS500UMB::readingOf(const umb::channelValues_t& values) {
    stationReading_t reading;
    for (const auto& [channel, value] : values) {
        switch (channel) {
        case temperature:
            reading.temperature = value;
            break;
        case humidity:
            reading.humidity = value;
            break;
        case pressure:
            reading.pressure = value;
            break;
        case speed:
            reading.windSpeed = value;
            break;
        case direction:
            reading.windDirection = value;
            break;
        default:
            break;
        }
    }
    return reading;
}

void weatherStationWS500UMB::pollStep(cport::comPortInterface& endpoint, bool) {
    uint8_t buffer[256];
    const size_t n = endpoint.read(buffer, sizeof buffer);
    if (n > 0) {
        receiver_.append(buffer, n);
        receiver_.process([this](const umb::channelValues_t& values) { deliver(readingOf(values)); });
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextRequest_) {
        nextRequest_ = now + requestPeriod;
        static const std::vector<uint8_t> frame = request();
        endpoint.write(frame.data(), frame.size());
    }
}

} // namespace comps
