#pragma once
// The small tool bar above a group of special-point drawings of one session:
// switches all of them between information and edit mode, and clears or
// searches again their special-point lists.
#include <QButtonGroup>
#include <QPointer>
#include <QToolBar>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class specPointDrawning;

namespace meteoSession {
class MeteoSessionController;
}

class QSpecpointsToolBar : public QToolBar {
    Q_OBJECT
public:
    // The caller puts the bar into a layout.
    QSpecpointsToolBar(QWidget* parent, const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    ~QSpecpointsToolBar() override;

    // The bar shows the mode of the drawing added last; the drawing is not owned.
    void addDrawning(specPointDrawning* drawing);

    QAction* clearSpecPointsAction() const { return clearAction; }
    QAction* searchSpecPointsAction() const { return searchAction; }
    const QButtonGroup& modeButtons() const { return modeGroup; }

public slots:
    void modeSelect();
    void actionTrg(bool val);

private:
    QButtonGroup modeGroup;
    // Not owned; a drawing that goes first drops out.
    std::vector<QPointer<specPointDrawning>> drawings;
    std::weak_ptr<meteoSession::MeteoSessionController> ownerSession;
    std::unique_ptr<QMenu> operationsMenu;
    QAction* clearAction = nullptr;
    QAction* searchAction = nullptr;
};
