#pragma once
// The flight-state interface of a meteo session: the fixed list of states with
// their flag words, switching between them and the automatic detection entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "utilities/sessionStateFlags.h"
#include "utilities/trString.h"

namespace meteoSession {

class MeteoSessionController;
class tableLock;

// One state of the list; the list is fixed when the controller is built.
struct sessionStateDescription_t {
    std::string id;
    std::string title;
    std::string context;
    std::string actionText;
    std::vector<std::string> next;
    uint32_t flags = 0;
    int32_t kind = 0;
    bool closing = false;
};

// One reason why a switch is refused; code is a bit mask (1 telemetry, 4 position).
struct stateCheckMessage_t {
    int32_t code = 0;
    dt::trString text;
};

// Bits 0..31 in turn: the first message in list order carrying that bit.
// Nothing at all gives code 0 and an empty text.
stateCheckMessage_t firstCheckMessageInBitOrder(const std::vector<stateCheckMessage_t>& list);
// True when some message's code shares a bit with mask.
bool anyCheckCodeInMask(const std::vector<stateCheckMessage_t>& list, int32_t mask);

namespace sessionStates {

using meteoSession::stateCheckMessage_t;

enum stateControlResult : int32_t {
    stateSwitched = 0,
    stateRefused = 1,
    stateNotAllowed = 2,
};

// Who asks for a switch: 1 the operator, 2 the automatic rules and data-file readers.
using stateSwithSrc_t = int32_t;
inline constexpr stateSwithSrc_t stateSrcOperator = 1;
inline constexpr stateSwithSrc_t stateSrcAutomatic = 2;

class stateControllerBaseClass {
public:
    virtual ~stateControllerBaseClass() = default;

    virtual size_t stateCount() const = 0;
    // emptyState when no state has that id.
    virtual const sessionStateDescription_t& stateById(const std::string& id) const = 0;
    // emptyState for a position at or past stateCount.
    virtual const sessionStateDescription_t& stateByIndex(size_t index) const = 0;
    virtual std::string currentStateId() const = 0;
    virtual stateControlResult switchToState(const std::string& targetId, stateSwithSrc_t source,
                                             dt::trString* errorText = nullptr) = 0;
    virtual std::vector<stateCheckMessage_t> checkSwitchToState(const std::string& targetId) = 0;
    // A state's own word; an empty or unknown id gives the current word with
    // the dynamic bits (sessionStateFlags.h).
    virtual uint32_t stateFlags(const std::string& id = std::string()) const = 0;
    virtual void meteosessionDataReceivedNew(MeteoSessionController* session) = 0;
    // After a data file was read: loaded -> "done", otherwise "prep". held: the
    // reader's writer token of the session's table, or noLockHeld.
    virtual void completeSession(bool loaded, const tableLock* held) = 0;
    virtual void refindBeginIndex(size_t startSearchIdx, const tableLock* held) = 0;
    virtual void refindEndIndex(size_t startSearchIdx, const tableLock* held) = 0;
};

} // namespace sessionStates
} // namespace meteoSession
