#pragma once
// A small framed panel holding the links a locator or tuner panel needs. It can
// run its own periodic refresh; derived fragments override refresh().
#include <QWidget>

#include <memory>

class QTimer;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class hwTunerBase;
class hwLocatorBase;
}

class QWinFragment : public QWidget {
    Q_OBJECT
public:
    // A period of 4 ms or less means no timer (plain frames pass -1).
    QWinFragment(kvApp::kvApplication* application, std::shared_ptr<meteoSession::MeteoSessionController> session,
                 std::shared_ptr<hardware::hwTunerBase> tuner, std::shared_ptr<hardware::hwLocatorBase> locator,
                 QWidget* parent, int refreshPeriodMs);
    ~QWinFragment() override;

    bool hasRefreshTimer() const { return refreshTimer_ != nullptr; }

public slots:
    // A fragment without a refresh of its own has no use for the timer: the
    // first tick drops it.
    virtual void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

    kvApp::kvApplication* application_ = nullptr;
    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<hardware::hwTunerBase> tuner_;
    std::shared_ptr<hardware::hwLocatorBase> locator_;

private:
    QTimer* refreshTimer_ = nullptr;
};
