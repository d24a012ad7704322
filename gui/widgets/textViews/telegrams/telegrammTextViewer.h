#pragma once
// The telegram that one format configuration would write for a meteo session
// right now, kept current while the sounding goes on: the format writes into
// memory whenever the session's telemetry table moved its change counter (a
// 200 ms check while the viewer is visible), and the text is shown plainly or,
// when the operator asked for descriptions and the format can embed them, in
// the formatted view beside the session's special-point drawing.
//
// The descriptions setting is the application option
// "gui.opt.fmtstream.<format id>.<configuration id>" (default off).
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QSpecpointsToolBar;
class QTextEdit;
class QTimer;
class formattedTextStreamViewer;

namespace formats {
class formatsHost;
}
namespace meteoSession {
class MeteoSessionController;
}

class telegrammTextViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* trContext = "telegrammTextViewer";
    static constexpr const char* modeKeyPrefix = "gui.opt.fmtstream.";
    static constexpr int updatePeriodMs = 200;
    // A writer's retry request is honoured after at most this long.
    static constexpr int longestRetryMs = 1000;

    // Neither forms the telegram nor starts the timer; formats: where the
    // format comes from (no telegram without it).
    telegrammTextViewer(const std::string& formatId, const std::string& configId,
                        std::weak_ptr<meteoSession::MeteoSessionController> session,
                        std::shared_ptr<formats::formatsHost> formats, QWidget* parent = nullptr);
    ~telegrammTextViewer() override;

    // Forms the telegram now and shows it.
    void formTelegram();
    bool showDescriptions() const { return descriptions_; }
    // Stores the setting and forms the telegram again.
    void setShowDescriptions(bool on);
    // The descriptions option's key of a format configuration.
    static std::string modeKey(const std::string& formatId, const std::string& configId);

    // ---- parts and state, for the owner and tests
    const std::string& formatId() const { return formatId_; }
    const std::string& configId() const { return configId_; }
    QTextEdit* plainView() const { return plain_; }
    formattedTextStreamViewer* formattedView() const { return formatted_; }
    specPointDrawning* drawing() const { return drawing_; }
    QSpecpointsToolBar* toolBar() const { return toolBar_; }
    QTimer* updateTimer() const { return timer_; }
    int32_t lastDataCounter() const { return lastCounter_; }
    int boundKind() const { return boundKind_; }

public slots:
    void updateTimerEvent();

private slots:
    void showSpecialPoint(sptDrawningType dType, int srcIndex);
    void specialPointSelected(std::string id, int spId, int dataId);

private:
    QTextEdit* plain_ = nullptr;
    formattedTextStreamViewer* formatted_ = nullptr;
    specPointDrawning* drawing_ = nullptr;
    QSpecpointsToolBar* toolBar_ = nullptr;
    int boundKind_ = 0;
    // -1 forces the next tick to form again.
    int32_t lastCounter_ = 0;
    const int updatePeriod_ = updatePeriodMs;
    const std::string configId_;
    const std::string formatId_;
    const std::weak_ptr<meteoSession::MeteoSessionController> session_;
    const std::shared_ptr<formats::formatsHost> formats_;
    QTimer* timer_ = nullptr;
    bool descriptions_ = true;
};
