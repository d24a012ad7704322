#pragma once
// One notification of the notification centre: texts, icon kinds, buttons and
// time-outs that the GUI polls and shows as a pop-up. Creators build it with
// chained setters from any thread and go on; the centre's control thread
// closes it once it is done or expired and fires buttons with a count-down.
//
// An element reaches its centre only through a weak handle on the centre's
// shared state, so an element kept by a creator past the centre's end simply
// stops reporting changes.
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace notifications {

class notifications;
class notificationElement;

namespace detail {
struct centreState;
}

// Milliseconds of a steady clock.
using tickSource_t = std::function<uint64_t()>;

// (first, second) names a pop-up icon; first == 2 also selects the error sound.
using kind_t = std::pair<int32_t, int32_t>;

// Audio events of the notification sound.
enum soundEvent_t : int32_t { soundNotifyErrors = 4, soundNotifyActions = 5, soundInformation = 6 };

// The sound an element plays when shown: errors first, then elements with buttons.
int32_t soundEventFor(const kind_t& kind, bool hasActions);

// What a button or close callback asks of its element.
enum callbackResult_t : int { resultNothing = 0, resultDone = 1, resultDropActions = 2 };

// One button.
struct notifiAction_t {
    using callback_t = std::function<int(notifiAction_t*, notificationElement*)>;

    dt::trString caption;
    std::string code;
    callback_t callback;
    bool isDefault = false;
    int32_t timeout = -1; // seconds; above 0 the button fires by itself after that long
};

// Held through a shared pointer so readers keep a list while a creator installs a new one.
using notifiActions = std::vector<notifiAction_t>;

// Runs the button's callback on the calling thread and applies its result to the element.
void runAction(notifiAction_t& action, notificationElement& element);

class notificationElement {
public:
    using closeCallback_t = std::function<int(notificationElement*)>;
    using mayCloseCallback_t = std::function<bool(notificationElement*)>;
    using guiRelease_t = std::function<void(void*)>;

    // Always held through shared pointers; list it with the centre's add.
    explicit notificationElement(notifications& owner);
    ~notificationElement();
    notificationElement(const notificationElement&) = delete;
    notificationElement& operator=(const notificationElement&) = delete;

    // Builder setters; each returns the element for chaining.
    notificationElement& setContext(const std::string& context);
    notificationElement& setTitle(const std::string& title); // in the current context
    notificationElement& setTrTitle(const dt::trString& title);
    notificationElement& setText(const std::string& text);    // in the current context; clears the argument
    notificationElement& setTrText(const dt::trString& text); // clears the argument
    notificationElement& setTextArg(const std::string& arg);  // replaces "%1"; set it after the text
    notificationElement& setKind(const kind_t& kind);
    notificationElement& setKind2(const kind_t& kind);
    notificationElement& setPriority(int32_t priority); // re-sorts the centre's list
    notificationElement& setCategory(uint8_t category); // not 0: the pop-up blinks
    notificationElement& setSticky(bool sticky);
    notificationElement& setVisible(bool visible, bool withSound = true);
    notificationElement& setTimeout(double seconds); // 0 or less: never expires
    notificationElement& setActions(std::shared_ptr<notifiActions> actions, bool dialogRequest = false);
    notificationElement& setCloseCallback(closeCallback_t callback);
    notificationElement& setGuiWidget(void* widget, guiRelease_t release);
    notificationElement& setMayCloseCallback(mayCloseCallback_t callback);

    // Takes the buttons away and lets the control thread close the element.
    void markDone();
    // The operator clicked the pop-up's body.
    void invokeClose();
    void playSound();

    int32_t getId() const { return id_.load(); }
    bool isVisible() const { return visible_.load(); }
    uint8_t getCategory() const { return category_.load(); }
    int32_t getPriority() const { return priority_.load(); }
    bool isSticky() const { return sticky_.load(); }
    bool isDone() const { return done_.load(); }
    bool isRemoved() const { return removed_.load(); }
    bool hasTimedActions() const { return hasTimedActions_.load(); }
    uint64_t getDeadline() const { return deadline_.load(); }
    void* getGuiWidget() const { return guiWidget_.load(); }
    int32_t getChangeCounter() const { return changeCounter_.load(); }
    int32_t getRefusals() const { return refusals_.load(); }

    kind_t getKind() const;
    kind_t getKind2() const;
    std::string getContext() const;
    dt::trString getTitle() const;
    dt::trString getText() const;
    std::string getTextArg() const;
    std::shared_ptr<notifiActions> getActions() const;
    uint64_t getActionsTime() const;
    bool hasCloseCallback() const;

    // Set with buttons that ask for a message box; the GUI clears it when it opens the box.
    std::atomic<bool>& dialogRequest() { return dialogRequest_; }

    // Whole seconds to the deadline, 0 when none or passed.
    int64_t remainingSeconds() const;
    // Milliseconds until a button with this count-down fires; -1 for a negative timeout.
    int64_t actionRemainingMs(int32_t timeout) const;

private:
    friend struct detail::centreState;

    void update();
    // The control thread's answer on closing: agreed, or one more refusal.
    void closeResult(bool agreed);
    mayCloseCallback_t getMayClose() const;

    const std::weak_ptr<detail::centreState> owner_;
    const tickSource_t ticks_;

    mutable std::shared_mutex lock_; // guards the strings, kinds, actions and callbacks
    std::string context_;
    dt::trString text_;
    dt::trString title_;
    std::string textArg_;
    std::shared_ptr<notifiActions> actions_;
    uint64_t actionsTime_ = 0;
    kind_t kind_{0, 1};
    kind_t kind2_{0, 0};
    mayCloseCallback_t mayClose_;
    closeCallback_t closeCallback_;
    guiRelease_t guiRelease_;

    std::atomic<int32_t> id_{0};
    std::atomic<bool> visible_{false};
    std::atomic<bool> dialogRequest_{false};
    std::atomic<int32_t> changeCounter_{0};
    std::atomic<void*> guiWidget_{nullptr};
    std::atomic<uint64_t> deadline_{0};
    std::atomic<int32_t> priority_{0};
    std::atomic<uint8_t> category_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> removed_{false};
    std::atomic<bool> sticky_{false};
    std::atomic<bool> hasTimedActions_{false};
    std::atomic<int32_t> refusals_{0};
};

} // namespace notifications
