#pragma once
// Answers the modal dialogs a GUI test makes the program open: one handler
// per dialog, in order. It polls, since the dialogs open inside the handlers
// under test and run their own event loops.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kvTest {

class modalWatcher {
public:
    using handler_t = std::function<void(QWidget&)>;
    using clock_t = std::chrono::steady_clock;

    // A modal dialog still open this long after the watcher first saw it is
    // taken for one the test never closes: the test fails and the dialog is
    // closed, so that a wrong answer cannot hang the test run.
    static constexpr std::chrono::seconds openLimit{120};

    // strict: a dialog no handler waits for fails the test and is closed.
    explicit modalWatcher(bool strict = false) : strict_(strict) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    void expect(handler_t handler) { handlers_.push_back({std::move(handler), {}}); }
    // A handler for the next dialog of the given class, a dialog uncovered again included.
    void expect(const char* className, handler_t handler) {
        handlers_.push_back({std::move(handler), className});
    }
    // Class names of the dialogs seen so far, an uncovered one each time it is uncovered.
    const std::vector<std::string>& seen() const { return seen_; }
    bool allHandled() const { return handlers_.empty(); }
    // How often the watcher has looked for a dialog.
    size_t polls() const { return polls_; }

    // Runs the event loop until the watcher has looked twice more: what the
    // code under test had posted by now has run, and a dialog it opened has
    // been seen. An absence of dialogs is checked after this, never after a
    // fixed time. False if the watcher stopped looking.
    bool settle(int seconds = 60) {
        const size_t from = polls_;
        return QTest::qWaitFor([&] { return polls_ >= from + 2; }, seconds * 1000);
    }

private:
    void poll() {
        ++polls_;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (overLimit(modal))
            return;
        // A dialog uncovered again when a box over it closes is not a new one: only a handler that
        // names its class takes it.
        std::erase_if(shown_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        const bool uncovered = std::find(shown_.begin(), shown_.end(), modal) != shown_.end();
        if (modal == last_.data())
            return;
        last_ = modal;
        seen_.emplace_back(modal->metaObject()->className());
        if (!uncovered)
            shown_.emplace_back(modal);
        const bool named = !handlers_.empty() && !handlers_.front().className.empty();
        if (named ? !modal->inherits(handlers_.front().className.c_str()) : uncovered || handlers_.empty()) {
            if (strict_ && !uncovered) {
                ADD_FAILURE() << "unexpected dialog " << seen_.back();
                modal->close(); // and it must not hang the test
            }
            return;
        }
        const handler_t handler = std::move(handlers_.front().handler);
        handlers_.pop_front();
        handler(*modal);
    }

    // True when the dialog has been open too long, and is closed now.
    bool overLimit(QWidget* modal) {
        const auto now = clock_t::now();
        for (auto it = opened_.begin(); it != opened_.end();) {
            if (!it->first || !it->first->isVisible()) // closed: it starts anew when shown again
                it = opened_.erase(it);
            else
                ++it;
        }
        for (auto& [widget, since] : opened_) {
            if (widget.data() != modal)
                continue;
            if (now - since < openLimit)
                return false;
            ADD_FAILURE() << "dialog " << modal->metaObject()->className() << " ("
                          << modal->windowTitle().toStdString() << ") still open after " << openLimit.count()
                          << " s: closed";
            since = now;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return true;
        }
        opened_.emplace_back(modal, now);
        return false;
    }

    const bool strict_;
    QTimer timer_;
    QPointer<QWidget> last_;
    std::vector<QPointer<QWidget>> shown_; // seen and shown ever since
    struct expected_t {
        handler_t handler;
        std::string className; // empty: any dialog
    };
    std::deque<expected_t> handlers_;
    std::vector<std::string> seen_;
    std::vector<std::pair<QPointer<QWidget>, clock_t::time_point>> opened_;
    size_t polls_ = 0;
};

} // namespace kvTest
