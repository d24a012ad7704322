#pragma once
// The command processor of the controller API v1: takes the bytes received on
// the line, finds the frames in them, answers each request it can serve with
// exactly one frame and queues the answers for the line. It holds the system
// and session parameter tables a controller can describe, read and write, and
// makes telegrams on request. Used by the one worker thread of its component.
#include "extControllerApiV1/apiCodes.h"
#include "extControllerApiV1/apiPackets.h"
#include "utilities/ringBuffer.h"
#include "utilities/stationEnvironment.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace comps {
class appComponentBase;
}
namespace formats {
class formatsHostKeeper;
}

namespace extCtl {

struct parameter {
    // source index: -1 for a system parameter, else the meteo session index.
    using getter_t = std::function<bool(int sourceIndex, typeParamId_t number, std::string& value,
                                        envi::valueSource_t& source)>;
    using setter_t = std::function<bool(int sourceIndex, typeParamId_t number, const std::string& value)>;

    typeParamId_t number = 0;
    std::string valueFormat; // UTF-8, as it goes on the wire
    std::string name;        // UTF-8, as it goes on the wire
    getter_t getter;
    setter_t setter;
};

class apiConnector {
public:
    // Writes a block to the line: the number of bytes the line took, 0 when
    // none went (a controller that stopped reading, a failed line).
    using send_t = std::function<size_t(const uint8_t* bytes, size_t count)>;
    using stop_t = std::function<bool()>;
    using clock_t = std::function<std::chrono::steady_clock::time_point()>;

    // What the telegrams are made with.
    struct telegramServices_t {
        // The formats registry and configurations; none: no format is known.
        std::shared_ptr<formats::formatsHostKeeper> formats;
        // The coder id for the telegrams; none: "utf8".
        std::function<std::string()> encodingName;
    };

    static constexpr uint32_t ringSize = 256 * 1024;
    // A send that keeps failing: offered this often, this far apart, then
    // the pending answers are dropped (and counted). Until the line takes
    // bytes again, later answers get one offer each.
    static constexpr int sendAttempts = 20;
    static constexpr int sendRetryPauseMs = 10;
    // A frame header whose body has not come this long after it is taken for
    // stray bytes: the search for a frame goes on behind its first byte.
    static constexpr int frameBodyWaitMs = 2000;
    static constexpr uint8_t sessionParameterCount = 5;
    static constexpr uint8_t systemParameterCount = 2;
    static constexpr const char* initialSystemTime = "gwskid al!";

    apiConnector(comps::appComponentBase& owner, telegramServices_t services);
    apiConnector(const apiConnector&) = delete;
    apiConnector& operator=(const apiConnector&) = delete;

    // One block of received bytes (may be none): parses, answers, then
    // drains the answers through send. stop, when given, ends a failing drain.
    void process(const uint8_t* bytes, size_t count, const send_t& send, const stop_t& stop = {});
    // The time the frame body wait is measured by (the steady clock unless set).
    void setClock(clock_t clock) { clock_ = std::move(clock); }

    // Hands every complete good frame in the input to doProcess. A frame
    // with a bad checksum costs one byte and the search goes on.
    void parseInput();
    // Dispatches one request; true when an answer was queued.
    bool doProcess(apiPacket& packet);

    // -1 searches the system table, anything else the session table.
    parameter* findParam(int sourceIndex, typeParamId_t number);
    // Empty for a code that selects no format.
    static std::string formatIdByCode(uint8_t code);

    bool cmdGetSoftwareInfo(const pcktGetSoftwareInfoReq& request);
    bool cmdGetStationConfig(const pcktGetStationConfigReq& request);
    bool cmdGetSessionState(const pcktGetSessionStateReq& request);
    bool cmdSetSessionParameter(const pcktSetSessionParameterReq& request);
    bool cmdGetSessionParameter(const pcktGetSessionParameterReq& request);
    bool cmdSetSystemParameter(const pcktSetSystemParameterReq& request);
    bool cmdGetSystemParameter(const pcktGetSystemParameterReq& request);
    bool cmdMakeTelegram(const pcktMakeTelegramReq& request);
    bool cmdGetParamDescription(const pcktGetParamDescriptionReq& request);

    // Unread input and queued output, for the tests.
    uint32_t pendingInput() const { return input_.available(); }
    uint32_t pendingOutput() const { return output_.available(); }
    // Answers dropped: those that did not fit the output ring whole, and
    // those the line did not take (whole) when drained.
    uint64_t droppedAnswers() const { return droppedAnswers_.load(); }

private:
    template <typename Request> bool dispatch(apiPacket& packet, bool (apiConnector::*handler)(const Request&));
    // Queues a finalized answer whole, or drops it (logged) when the ring
    // cannot take it whole.
    void emit(apiPacket& answer);
    void drain(const send_t& send, const stop_t& stop);
    // The value through the parameter's getter; false (logged) when it has none.
    bool readValue(parameter& param, int sourceIndex, std::string& value, uint8_t& wireSource);
    bool setValue(int sourceIndex, typeParamId_t number, const std::string& value, std::string& readBack,
                  uint8_t& wireSource);
    std::string makeTelegram(uint8_t sessionIndex, uint8_t formatCode, const std::string& configuration);
    envi::enviStorage* storageOf(int sourceIndex) const;
    void buildTables();

    comps::appComponentBase& owner_;
    telegramServices_t services_;
    kvUtils::ringBuffer input_{ringSize};
    kvUtils::ringBuffer output_{ringSize};
    std::atomic<uint64_t> droppedAnswers_{0};
    bool lineStalled_ = false; // the last drain dropped: one offer per answer until it takes bytes
    clock_t clock_;
    // Since when the header at the input's head waits for its body.
    std::optional<std::chrono::steady_clock::time_point> headerSince_;
    std::vector<parameter> systemParameters_;
    std::vector<parameter> sessionParameters_;
    std::string systemTime_ = initialSystemTime;
};

} // namespace extCtl
