#pragma once
// The test seam of one dialog's entry point: while a dialogSeam of the
// dialog lives, the entry point calls its function instead of opening the
// dialog; when it ends, what was there before is back, so no test leaves a
// replacement behind for the next. Owner tags the dialog (its class). GUI
// thread only.
#include <functional>
#include <utility>

template <typename Owner, typename Signature> class dialogSeam;

template <typename Owner, typename R, typename... Args> class dialogSeam<Owner, R(Args...)> {
public:
    using function_t = std::function<R(Args...)>;

    explicit dialogSeam(function_t replacement) : previous_(std::exchange(slot(), std::move(replacement))) {}
    ~dialogSeam() { slot() = std::move(previous_); }
    dialogSeam(const dialogSeam&) = delete;
    dialogSeam& operator=(const dialogSeam&) = delete;

    // The replacement in force; empty when the dialog opens for real.
    static const function_t& active() { return slot(); }

private:
    static function_t& slot() {
        static function_t current;
        return current;
    }
    function_t previous_;
};
