#include "application/notificationElement.h"

#include "application/notifications.h"
#include "logControl/processLogger.h"

#include <atomic>
#include <cmath>
#include <mutex>

KV_LOG_GROUP("notel", "Notification element", 2);

namespace notifications {

int32_t soundEventFor(const kind_t& kind, bool hasActions) {
    if (kind.first == 2)
        return soundNotifyErrors;
    return hasActions ? soundNotifyActions : soundInformation;
}

static void applyResult(int result, notificationElement& element) {
    if (result == resultDone)
        element.markDone();
    else if (result == resultDropActions)
        element.setActions(nullptr, false);
}

void runAction(notifiAction_t& action, notificationElement& element) {
    if (action.callback)
        applyResult(action.callback(&action, &element), element);
}

notificationElement::notificationElement(notifications& owner)
    : owner_(owner.state_), ticks_(owner.state_->ticks) {
    KVLOGO_D << "Notify element create: " << static_cast<const void*>(this);
}

notificationElement::~notificationElement() {
    if (auto owner = owner_.lock())
        owner->forget(this);
    if (void* widget = guiWidget_.load()) {
        if (guiRelease_)
            guiRelease_(widget);
        else
            KVLOGO_E << "No destructor for not-null gui pointer!";
    }
    KVLOGO_D << "Notify element destroy: " << static_cast<const void*>(this);
}

void notificationElement::update() {
    changeCounter_.fetch_add(1);
    if (auto owner = owner_.lock())
        owner->changed();
}

notificationElement& notificationElement::setContext(const std::string& context) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = context_ != context;
        context_ = context;
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setTitle(const std::string& title) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        dt::trString value(title, context_);
        changed = title_ != value;
        title_ = std::move(value);
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setTrTitle(const dt::trString& title) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = title_ != title;
        title_ = title;
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setText(const std::string& text) {
    std::shared_lock read(lock_);
    dt::trString value(text, context_);
    read.unlock();
    return setTrText(value);
}

notificationElement& notificationElement::setTrText(const dt::trString& text) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = text_ != text;
        if (changed) {
            text_ = text;
            textArg_.clear();
        }
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setTextArg(const std::string& arg) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = textArg_ != arg;
        textArg_ = arg;
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setKind(const kind_t& kind) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = kind_ != kind;
        kind_ = kind;
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setKind2(const kind_t& kind) {
    bool changed = false;
    {
        std::unique_lock lock(lock_);
        changed = kind2_ != kind;
        kind2_ = kind;
    }
    if (changed)
        update();
    return *this;
}

notificationElement& notificationElement::setPriority(int32_t priority) {
    if (priority_.exchange(priority) != priority) {
        if (auto owner = owner_.lock())
            owner->sort();
        update();
    }
    return *this;
}

notificationElement& notificationElement::setCategory(uint8_t category) {
    category_.store(category);
    update();
    return *this;
}

notificationElement& notificationElement::setSticky(bool sticky) {
    if (sticky_.exchange(sticky) != sticky)
        update();
    return *this;
}

notificationElement& notificationElement::setVisible(bool visible, bool withSound) {
    if (visible_.exchange(visible) == visible)
        return *this;
    update();
    if (visible && withSound)
        playSound();
    return *this;
}

notificationElement& notificationElement::setTimeout(double seconds) {
    deadline_.store(seconds <= 0 ? 0 : ticks_() + static_cast<uint64_t>(seconds * 1000.0));
    update();
    return *this;
}

notificationElement& notificationElement::setActions(std::shared_ptr<notifiActions> actions, bool request) {
    hasTimedActions_.store(false);
    bool timed = false;
    {
        std::unique_lock lock(lock_);
        if (actions)
            for (const auto& action : *actions)
                timed = timed || action.timeout > 0;
        actions_ = std::move(actions);
        dialogRequest_.store(request);
        actionsTime_ = ticks_();
        hasTimedActions_.store(timed);
    }
    update();
    return *this;
}

notificationElement& notificationElement::setCloseCallback(closeCallback_t callback) {
    std::unique_lock lock(lock_);
    closeCallback_ = std::move(callback);
    return *this;
}

notificationElement& notificationElement::setGuiWidget(void* widget, guiRelease_t release) {
    guiRelease_t oldRelease;
    {
        std::unique_lock lock(lock_);
        oldRelease = std::move(guiRelease_);
        guiRelease_ = std::move(release);
    }
    // The GUI's release runs without our lock: it may read the element.
    void* old = guiWidget_.exchange(widget);
    if (old && oldRelease)
        oldRelease(old);
    return *this;
}

notificationElement& notificationElement::setMayCloseCallback(mayCloseCallback_t callback) {
    {
        std::unique_lock lock(lock_);
        mayClose_ = std::move(callback);
    }
    update();
    return *this;
}

void notificationElement::markDone() {
    if (done_.load())
        return;
    setActions(nullptr, false);
    done_.store(true);
    update();
}

void notificationElement::invokeClose() {
    closeCallback_t callback;
    {
        std::shared_lock lock(lock_);
        callback = closeCallback_;
    }
    if (callback)
        applyResult(callback(this), *this);
}

void notificationElement::playSound() {
    int32_t event = 0;
    {
        std::shared_lock lock(lock_);
        event = soundEventFor(kind_, actions_ != nullptr);
    }
    if (auto owner = owner_.lock())
        if (owner->sound)
            owner->sound(event);
}

void notificationElement::closeResult(bool agreed) {
    if (agreed) {
        removed_.store(true);
        setActions(nullptr, false);
    } else if (refusals_.fetch_add(1) + 1 >= 10) {
        // A GUI that never lets go must not keep the element forever.
        removed_.store(true);
    }
}

notificationElement::mayCloseCallback_t notificationElement::getMayClose() const {
    std::shared_lock lock(lock_);
    return mayClose_;
}

kind_t notificationElement::getKind() const {
    std::shared_lock lock(lock_);
    return kind_;
}

kind_t notificationElement::getKind2() const {
    std::shared_lock lock(lock_);
    return kind2_;
}

std::string notificationElement::getContext() const {
    std::shared_lock lock(lock_);
    return context_;
}

dt::trString notificationElement::getTitle() const {
    std::shared_lock lock(lock_);
    return title_;
}

dt::trString notificationElement::getText() const {
    std::shared_lock lock(lock_);
    return text_;
}

std::string notificationElement::getTextArg() const {
    std::shared_lock lock(lock_);
    return textArg_;
}

std::shared_ptr<notifiActions> notificationElement::getActions() const {
    std::shared_lock lock(lock_);
    return actions_;
}

uint64_t notificationElement::getActionsTime() const {
    std::shared_lock lock(lock_);
    return actionsTime_;
}

bool notificationElement::hasCloseCallback() const {
    std::shared_lock lock(lock_);
    return static_cast<bool>(closeCallback_);
}

int64_t notificationElement::remainingSeconds() const {
    const uint64_t deadline = deadline_.load();
    if (deadline == 0)
        return 0;
    const auto leftMs = static_cast<int64_t>(deadline - ticks_());
    const auto seconds = static_cast<int64_t>(std::llround(static_cast<double>(leftMs) / 1000.0));
    return seconds < 0 ? 0 : seconds;
}

int64_t notificationElement::actionRemainingMs(int32_t timeout) const {
    if (timeout < 0)
        return -1;
    const uint64_t now = ticks_();
    std::shared_lock lock(lock_);
    if (now < actionsTime_)
        return 0;
    const int64_t left = static_cast<int64_t>(timeout) * 1000 - static_cast<int64_t>(now - actionsTime_);
    return left < 0 ? 0 : left;
}

} // namespace notifications
