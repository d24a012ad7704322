#pragma once
// Answers the modal dialogs a GUI test makes the program open: one handler
// per dialog, in order. It polls, since the dialogs open inside the handlers
// under test and run their own event loops.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kvTest {

class modalWatcher {
public:
    using handler_t = std::function<void(QWidget&)>;

    // strict: a dialog no handler waits for fails the test and is closed.
    explicit modalWatcher(bool strict = false) : strict_(strict) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    void expect(handler_t handler) { handlers_.push_back(std::move(handler)); }
    // Class names of the dialogs seen so far.
    const std::vector<std::string>& seen() const { return seen_; }
    bool allHandled() const { return handlers_.empty(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_.data() || !modal->isVisible())
            return;
        last_ = modal;
        seen_.emplace_back(modal->metaObject()->className());
        if (handlers_.empty()) {
            if (strict_) {
                ADD_FAILURE() << "unexpected dialog " << seen_.back();
                modal->close(); // and it must not hang the test
            }
            return;
        }
        const handler_t handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(*modal);
    }

    const bool strict_;
    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<handler_t> handlers_;
    std::vector<std::string> seen_;
};

} // namespace kvTest
