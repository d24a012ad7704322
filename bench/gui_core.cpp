// GUI core: a design switch on shown galleries of 200 and 3,000 widgets (the
// cost per widget should stay flat), and the round trip of a worker's
// synchronous call into an idle GUI loop next to a blocking queued
// connection (both should wake on completion, not after a waiting slice).
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "bench/guiBenchMain.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/syncEventCaller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QWidget* makeWidget(int n) {
    switch (n % 10) {
    case 0:
        return new QPushButton("Button");
    case 1:
        return new QCheckBox("Check");
    case 2:
        return new QLabel("Label");
    case 3:
        return new QLineEdit("Text");
    case 4: {
        auto* box = new QComboBox;
        box->addItems({"one", "two"});
        return box;
    }
    case 5:
        return new QSpinBox;
    case 6:
        return new QSlider(Qt::Horizontal);
    case 7:
        return new QProgressBar;
    case 8:
        return new QRadioButton("Radio");
    default:
        return new QToolButton;
    }
}

void BM_DesignSwitch(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QWidget gallery;
    auto* grid = new QGridLayout(&gallery);
    for (int i = 0; i < count; ++i)
        grid->addWidget(makeWidget(i), i / 20, i % 20);
    gallery.show();
    QCoreApplication::processEvents();
    int design = 0;
    for (auto _ : state) {
        design = 1 - design;
        DesignConfig::instance().setDesign(design);
        // The repolished widgets lay out and paint once.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["widgets"] = count;
}
BENCHMARK(BM_DesignSwitch)->Arg(200)->Arg(3000)->Unit(benchmark::kMillisecond);

// A worker thread that runs a batch of calls into the GUI thread while the
// GUI thread waits in its event loop, and measures them itself.
class callWorker {
public:
    using call_t = std::function<void()>;

    callWorker() : thread_([this] { run(); }) {}
    ~callWorker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

    // Runs count calls on the worker while the GUI loop runs; the seconds
    // they took together.
    double runBatch(const call_t& call, int count) {
        QEventLoop loop;
        {
            std::lock_guard lock(mutex_);
            call_ = call;
            count_ = count;
            loop_ = &loop;
            pending_ = true;
        }
        cv_.notify_one();
        loop.exec();
        return seconds_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_)
                return;
            pending_ = false;
            const call_t call = call_;
            const int count = count_;
            QEventLoop* loop = loop_;
            lock.unlock();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i)
                call();
            seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool pending_ = false;
    call_t call_;
    int count_ = 0;
    QEventLoop* loop_ = nullptr;
    double seconds_ = 0;
    std::thread thread_;
};

class callerOwner : public QWidget {
public:
    callerOwner() : caller(nullptr, this) { installEventFilter(this); }
    ~callerOwner() override { caller.stop(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        return caller.processEvent(event) || QWidget::eventFilter(watched, event);
    }
    syncEventCaller caller;
};

constexpr int callsPerBatch = 200;

// An iteration is a batch of calls (its time the batch's); the mean round
// trip of one call as a counter of its own.
void reportCalls(benchmark::State& state, double seconds, int ran) {
    const double calls = static_cast<double>(callsPerBatch) * static_cast<double>(state.iterations());
    if (ran != static_cast<int>(calls))
        state.SkipWithError("a call did not run");
    else if (calls > 0)
        state.counters["us_per_call"] = seconds / calls * 1e6;
}

void BM_SyncCallRoundTrip(benchmark::State& state) {
    callerOwner owner;
    callWorker worker;
    int ran = 0;
    const callerProc_t proc = [&ran] { ++ran; };
    double seconds = 0;
    for (auto _ : state) {
        const double batch = worker.runBatch([&] { owner.caller.syncCall(proc); }, callsPerBatch);
        state.SetIterationTime(batch);
        seconds += batch;
    }
    reportCalls(state, seconds, ran);
}
BENCHMARK(BM_SyncCallRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlockingQueuedRoundTrip(benchmark::State& state) {
    QObject receiver;
    callWorker worker;
    int ran = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double batch = worker.runBatch(
            [&] {
                QMetaObject::invokeMethod(
                    &receiver, [&ran] { ++ran; }, Qt::BlockingQueuedConnection);
            },
            callsPerBatch);
        state.SetIterationTime(batch);
        seconds += batch;
    }
    reportCalls(state, seconds, ran);
}
BENCHMARK(BM_BlockingQueuedRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
