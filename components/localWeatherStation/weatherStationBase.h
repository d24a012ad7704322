#pragma once
// What the two serial weather stations share: the options "connection" (the
// serial-port endpoint) and "targetsess" (the sessions that receive the
// readings), one worker per instance that acquires the endpoint, sets its line
// and runs the station's poll step every 100 ms, and the delivery of a reading
// to the sessions' local weather tables.
#include "comPort/comport.h"
#include "components/appComponentBase.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace comps {

// One reading of a station; values the station did not send stay empty.
struct stationReading_t {
    std::optional<double> temperature; // degrees Celsius
    std::optional<double> humidity;    // percent
    std::optional<double> pressure;    // hPa
    std::optional<double> windSpeed;   // m/s
    std::optional<double> windDirection; // degrees
};

class weatherStationBase : public appComponentBase {
public:
    static constexpr const char* connectionKey = "connection";
    static constexpr const char* targetKey = "targetsess";
    static constexpr const char* allSessions = "-all-";

    ~weatherStationBase() override;

    bool buildConfigDescriptors() override;

    // (path, caption) of every endpoint, the hardware sets' serial lines
    // first, in enumeration order.
    static std::vector<std::pair<std::string, std::string>> endpointChoices(kvApp::kvApplication& app);

    // Hands the reading to the sessions the option "targetsess" names.
    void deliver(const stationReading_t& reading);

protected:
    struct traits_t {
        const char* trContext;  // owner class, translation context
        const char* taskName;
        int32_t connectionOrder;
        cport::cpConfiguration line;
    };
    weatherStationBase(kvApp::kvApplication& application, traits_t traits);

    // Starts the worker; the derived class calls it last in its constructor.
    void startWorker();
    // Stops and joins the worker; the derived class calls it first in its destructor.
    void stopWorker();

    // One round on a held endpoint; the line was set before when configure was due.
    virtual void pollStep(cport::comPortInterface& endpoint, bool configured) = 0;

    const traits_t traits_;

private:
    void workerLoop();
    void reconnect(std::shared_ptr<cport::comportHandle>& handle, std::weak_ptr<cport::comPortInterface>& endpoint);
    void notifyFailure(const std::string& text, const std::string& argument);

    std::atomic<bool> reconnect_{true};
    std::atomic<bool> configure_{true};
    std::atomic<bool> stop_{false};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread worker_;
};

} // namespace comps
