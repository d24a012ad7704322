#pragma once
// A hardware set for the live hardware views: a tuner whose one channel
// serves the spectra a test publishes and records what it is tuned to, a
// locator that serves the data windows a test hands it, and an application
// whose one session is linked to both. Pointer events go straight to the
// widget, as the toolkit delivers them.
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwSetFactory.h"
#include "hardware/hwTestSupport.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvTest {

class spectrumChannel : public hardware::hwTunerChannelBase {
public:
    using hardware::hwTunerChannelBase::hwTunerChannelBase;

    // The spectrum becomes the newest one (its counter is set here).
    void publish(hardware::tunerChannelInfo_t spectrum) {
        std::lock_guard lock(mutex_);
        spectrum.counter = ++counter_;
        spectrum_ = std::move(spectrum);
    }
    void setRange(kvBaseTypes::validatableValue<double> low, kvBaseTypes::validatableValue<double> high) {
        std::lock_guard lock(mutex_);
        low_ = low;
        high_ = high;
    }
    std::vector<double> tuned() const {
        std::lock_guard lock(mutex_);
        return tuned_;
    }

    bool hasSpectrum() const override { return true; }
    bool getSpectrum(hardware::tunerChannelInfo_t& info) override {
        std::lock_guard lock(mutex_);
        if (spectrum_.counter == 0 || spectrum_.counter == info.counter)
            return false;
        info = spectrum_;
        return true;
    }
    void setFrequency(double hz) override {
        std::lock_guard lock(mutex_);
        tuned_.push_back(hz);
    }
    kvBaseTypes::validatableValue<double> getMinFrequency() const override {
        std::lock_guard lock(mutex_);
        return low_;
    }
    kvBaseTypes::validatableValue<double> getMaxFrequency() const override {
        std::lock_guard lock(mutex_);
        return high_;
    }

private:
    mutable std::mutex mutex_;
    hardware::tunerChannelInfo_t spectrum_;
    int32_t counter_ = 0;
    kvBaseTypes::validatableValue<double> low_{400.0e6, true};
    kvBaseTypes::validatableValue<double> high_{406.0e6, true};
    std::vector<double> tuned_;
};

// Reachable and powered until told otherwise.
class spectrumTuner : public hardware::hwTunerBase {
public:
    using hardware::hwTunerBase::hwTunerBase;
    std::shared_ptr<hardware::hwTunerChannelBase> getChannel(int index) override {
        return index == 0 ? channel : nullptr;
    }
    int getChannelsCount() const override { return 1; }
    kvBaseTypes::validatableValue<bool> getPowerState() const override { return {power.load(), true}; }
    bool isLinkConnected() const override { return link.load(); }

    std::shared_ptr<spectrumChannel> channel;
    std::atomic<bool> power{true};
    std::atomic<bool> link{true};
};

// Online until told otherwise; records the window moves the views ask for.
class windowLocator : public hardware::hwLocatorBase {
public:
    using hardware::hwLocatorBase::hwLocatorBase;
    bool isOnline() const override { return online.load(); }
    int setWindowWidth(double width) override {
        widths.push_back(width);
        return hwLocatorBase::setWindowWidth(width);
    }
    int setWindowStart(double start) override {
        starts.push_back(start);
        return hwLocatorBase::setWindowStart(start);
    }

    std::atomic<bool> online{true};
    std::vector<double> widths; // GUI thread only
    std::vector<double> starts;
};

inline hardware::zmBaseStationHardware::devices_t
makeViewDevices(const std::string& type, const std::string& uid,
                 const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    if (type != testTunerType)
        return {};
    auto tuner = std::make_shared<spectrumTuner>(uid, set);
    tuner->channel = std::make_shared<spectrumChannel>(tuner.get());
    return {tuner, std::make_shared<windowLocator>("loc0", set)};
}

// One set with the devices above and one session linked to it.
class panelsAppTest : public hardwareAppTest {
protected:
    void SetUp() override {
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.hardwareFactory = hardware::makeHardwareSetFactory(makeViewDevices);
        auto& app = makeApp(1, std::move(options));
        session = app.getSession(0);
        ASSERT_TRUE(session);
        set = app.findHardware("hw0");
        ASSERT_TRUE(set);
        tuner = std::dynamic_pointer_cast<spectrumTuner>(set->getTuner());
        locator = std::dynamic_pointer_cast<windowLocator>(set->getLocator());
        ASSERT_TRUE(tuner && locator);
        ASSERT_EQ(session->getTunerChannel().lock(), tuner->channel);
        ASSERT_EQ(session->getLocator().lock(), locator);
    }
    void TearDown() override {
        session.reset();
        tuner.reset();
        locator.reset();
        set.reset();
        hardwareAppTest::TearDown();
    }

    kvApp::kvApplication& app() { return *app_; }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<hardware::zmBaseStationHardware> set;
    std::shared_ptr<spectrumTuner> tuner;
    std::shared_ptr<windowLocator> locator;
};

// A view of the type bound to the session, shown at its size.
template <class View> class liveViewTest : public panelsAppTest {
protected:
    explicit liveViewTest(QSize size) : size_(size) {}
    void SetUp() override {
        panelsAppTest::SetUp();
        if (HasFatalFailure())
            return;
        view = makeView();
    }
    void TearDown() override {
        view.reset();
        panelsAppTest::TearDown();
    }

    std::unique_ptr<View> makeView(int width = -1) {
        auto v = std::make_unique<View>(&app(), "msess0.prep");
        v->setMeteoSession(session);
        v->resize(width > 0 ? width : size_.width(), size_.height());
        v->show();
        return v;
    }

    std::unique_ptr<View> view;

private:
    QSize size_;
};

inline void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
inline void moveMouse(QWidget& widget, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, held);
}
inline void pressMouse(QWidget& widget, QPoint at, Qt::MouseButton button) {
    sendMouse(widget, QEvent::MouseButtonPress, at, button, button);
}
inline void releaseMouse(QWidget& widget, QPoint at, Qt::MouseButton button) {
    sendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}
inline void clickMouse(QWidget& widget, QPoint at, Qt::MouseButton button) {
    pressMouse(widget, at, button);
    releaseMouse(widget, at, button);
}

} // namespace kvTest
