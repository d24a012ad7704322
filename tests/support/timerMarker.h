#pragma once
// Waiting for the timers the code under test has started, without knowing
// how long the machine takes: a marker timer started after them, of the same
// interval or longer, fires after them.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

namespace kvTest {

// Runs the event loop until a single-shot timer of ms started now has fired:
// every single-shot timer of ms or less started before has fired by then
// (Qt fires the timers that are due in the order of their due times). False
// if the bound passed first.
inline bool passStartedTimers(int ms, int seconds = 60) {
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(ms, qApp, [fired] { *fired = true; });
    return QTest::qWaitFor([&] { return *fired; }, seconds * 1000);
}

// Runs the event loop until a running periodic timer of periodMs has fired
// at least ticks times more: each marker of twice the period spans one of its
// ticks, even a coarse timer's, which Qt may move by 5 % of its period. An
// absence of work on idle ticks is checked after this, never after a fixed
// time, which a loaded machine might fill with fewer ticks.
inline bool passTicks(int periodMs, int ticks = 1, int seconds = 60) {
    for (int i = 0; i < ticks; ++i)
        if (!passStartedTimers(2 * periodMs, seconds))
            return false;
    return true;
}

} // namespace kvTest
