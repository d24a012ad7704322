// The clock panel that the main window hands the tuner panel: a time panel,
// a child of the given parent, that asks the given source for its session.
#include "gui/mainWindow/timePanel.h"
#include "gui/mainWindow/tunerPanelClockMaker.h"

#include <QMetaObject>
#include <gtest/gtest.h>

TEST(TunerPanelClockMaker, MakesATimePanelThatAsksTheSource) {
    QWidget parent;
    int asked = 0;
    const tunerPanelClockMaker maker;
    QWidget* clock = maker.makeClockPanel(&parent, [&]() -> std::shared_ptr<meteoSession::MeteoSessionController> {
        ++asked;
        return nullptr;
    });
    auto* panel = qobject_cast<timePanel*>(clock);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), &parent);
    parent.show();
    QMetaObject::invokeMethod(panel, "tick");
    EXPECT_GT(asked, 0);
}
