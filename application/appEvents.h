#pragma once
// Application events: news that worker threads post to the application's
// event queue and that the event thread hands to every registered receiver.
#include <cstdint>
#include <memory>
#include <string>

namespace hardware {
class hwTunerChannelBase;
}
namespace meteoSession {
class soundingSource;
}

namespace events {

// The meteo session that an event is about, as far as its receivers read it.
// Sessions live in a higher layer and implement it; the events keep it alive
// for their receivers.
class eventSession {
public:
    virtual ~eventSession() = default;
    virtual std::string getUid() const = 0;
    // The flag word of the session's current flight state; 0 outside a state.
    virtual uint32_t currentStateFlags() const = 0;
    // Index of the newest record that no longer changes (special points and
    // triggers read up to it).
    virtual int64_t getStableEndIndex() = 0;
    // The session's sounding as the formats and report runs read it; empty
    // while the session is being torn down.
    virtual std::shared_ptr<meteoSession::soundingSource> getSoundingSource() const = 0;
    // The tuner channel whose telemetry the session takes; empty when none is linked.
    virtual std::weak_ptr<hardware::hwTunerChannelBase> getTunerChannel() const = 0;
};

// Base of every event; the queue owns posted events and deletes them through
// this base.
class appEvent {
public:
    enum type_t : int32_t {
        sessionStateChangedType = 1,
        telemetryCollectedType = 2,
        weatherForecastActionType = 3
    };

    explicit appEvent(int32_t type) : type_(type) {}
    virtual ~appEvent() = default;
    appEvent(const appEvent&) = delete;
    appEvent& operator=(const appEvent&) = delete;

    int32_t getType() const { return type_; }

private:
    const int32_t type_;
};

// Shared, so the session outlives every queued event about it.
class sessionStateChanged : public appEvent {
public:
    explicit sessionStateChanged(std::shared_ptr<eventSession> session);
    std::shared_ptr<eventSession> getSession() const { return session_; }

private:
    std::shared_ptr<eventSession> session_;
};

class telemetryCollected : public appEvent {
public:
    explicit telemetryCollected(std::shared_ptr<eventSession> session);
    std::shared_ptr<eventSession> getSession() const { return session_; }

private:
    std::shared_ptr<eventSession> session_;
};

class weatherForecastAction : public appEvent {
public:
    enum action_t : int32_t { forecastReceived = 1, showForecast = 2 };

    // uid: the geo uid of the forecast point.
    weatherForecastAction(std::string uid, int32_t action);
    const std::string& getUid() const { return uid_; }
    int32_t getAction() const { return action_; }

private:
    std::string uid_;
    int32_t action_;
};

class eventReceiver;

// Where receivers list themselves: the application's receiver list. Adding a
// receiver already listed does nothing; removing takes out every occurrence.
class eventReceiverRegistry {
public:
    virtual ~eventReceiverRegistry() = default;
    virtual void registerEventReceiver(eventReceiver* receiver) = 0;
    virtual void unregisterEventReceiver(eventReceiver* receiver) = 0;
};

// Base of every consumer of events; receiveMessage runs on the event thread
// and must not create or destroy receivers.
//
// Listed from the end of the base constructor to the start of the base
// destructor. While the derived parts are still being built or already gone,
// an event would reach a half-made object, so a receiver whose receiveMessage
// reads its own members is built with listLater, calls joinEvents() at the end
// of its constructor and leaveEvents() at the start of its destructor (which
// waits for a delivery in progress).
class eventReceiver {
public:
    struct listLater_t {};
    static constexpr listLater_t listLater{};

    explicit eventReceiver(eventReceiverRegistry& registry);
    eventReceiver(eventReceiverRegistry& registry, listLater_t);
    virtual ~eventReceiver();
    eventReceiver(const eventReceiver&) = delete;
    eventReceiver& operator=(const eventReceiver&) = delete;

    // true: hand the event on to the next receiver; false: stop its delivery.
    virtual bool receiveMessage(const appEvent& event);

protected:
    // Lists the receiver unless it is listed already.
    void joinEvents();
    // Unlists the receiver now; the base destructor then does nothing more.
    void leaveEvents();
    eventReceiverRegistry& eventRegistry() const { return registry_; }

private:
    eventReceiverRegistry& registry_;
    bool listed_ = false; // touched only by the constructing and destroying thread
};

} // namespace events
