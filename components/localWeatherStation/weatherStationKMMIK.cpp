#include "components/localWeatherStation/weatherStationKMMIK.h"

#include "logControl/processLogger.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

KV_LOG_GROUP("kmmic", "KM-MIC weather station", 4);

namespace comps {

namespace {
// The failure notification of the base class, shown in this station's context.
[[maybe_unused]] constexpr const char* kmmikFailureTexts[] = {
    KV_TRANSLATE_NOOP("comps::weatherStationKMMIK", "Weather station"),
    KV_TRANSLATE_NOOP("comps::weatherStationKMMIK", "Connection endpoint not found!"),
    KV_TRANSLATE_NOOP("comps::weatherStationKMMIK", "Cannot open connection endpoint. Err: %1"),
};
} // namespace

weatherStationKMMIK::weatherStationKMMIK(kvApp::kvApplication& application)
    : weatherStationBase(application,
                         {trContext,
                          KV_TRANSLATE_NOOP("comps::weatherStationKMMIK", "Weather station KMMIK worker"), 0,
                          cport::cpConfiguration{9600, 8, 1, 0}}) {
    startWorker();
}

weatherStationKMMIK::~weatherStationKMMIK() {
    stopWorker();
}

const componentDescription& weatherStationKMMIK::description() {
    static const componentDescription d{dt::trString("Local weather station", trContext),
                                        componentDescription::creatable, "comp.kmmik"};
    return d;
}

void weatherStationKMMIK::pollStep(cport::comPortInterface& endpoint, bool configured) {
    if (configured)
        idleCount_ = 0;
    processInput(endpoint);
    if (idleCount_ == 4) {
        // Nothing is sent: the station talks on its own.
        static const char text[] = "<no data will be sent>";
        endpoint.write(reinterpret_cast<const uint8_t*>(text), 0);
    }
}

void weatherStationKMMIK::processInput(cport::comPortInterface& endpoint) {
    uint8_t buffer[256];
    const size_t n = endpoint.read(buffer, sizeof buffer);
    if (n > 0) {
        KVLOGO_V << "Data input: " << kvUtils::hexDump(buffer, n);
        cutter_.append(buffer, n);
        idleCount_ = 0;
        return;
    }
    if (++idleCount_ <= 2)
        return;
    cutter_.process([this](const kmmik::packet_t& packet) {
        KVLOGO_V << "KM-MIK message received(Sz=" << packet.size
                 << "), type = " << (packet.shortPacket ? "Short packet" : "Full packet");
        KVLOGO_V << "KM-MIK message TEMP = " << *packet.reading.temperature;
        KVLOGO_V << "KM-MIK message HUMI = " << *packet.reading.humidity;
        KVLOGO_V << "KM-MIK message WINDDIR = " << *packet.reading.windDirection;
        KVLOGO_V << "KM-MIK message WINDSPD = " << *packet.reading.windSpeed;
        KVLOGO_V << "KM-MIK message PRESSURE = " << *packet.reading.pressure;
        deliver(packet.reading);
    });
}

} // namespace comps
