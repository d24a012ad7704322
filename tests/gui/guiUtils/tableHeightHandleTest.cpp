// The table height handle: a left drag sets the table's minimum height and
// stores it, never below 80; the page restores the stored height.
#include "appCore/kvApplication.h"
#include "gui/guiUtils/qAboveTableSplitter.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

class TableHeightHandle : public ::testing::Test {
protected:
    void SetUp() override {
        table.resize(300, 200);
        options()->remove(handle.optionKey());
    }
    void TearDown() override { options()->remove(handle.optionKey()); }
    static std::shared_ptr<kvOptions::kvOptionsHolder> options() { return kvTest::guiApplication().getOptions(); }
    void mouse(QEvent::Type type, int globalY, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint global(10, globalY);
        QMouseEvent event(type, QPointF(5, 4), QPointF(5, 4), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(&handle, &event);
    }
    int64_t stored() const { return options()->getLLong(handle.optionKey(), int64_t{-1}); }

    QWidget table;
    QAboveTableSplitter handle{nullptr, &table, "test" + std::to_string(::getpid()), &kvTest::guiApplication()};
};

} // namespace

TEST_F(TableHeightHandle, DragDownAndUpStoresTheHeightNeverBelow80) {
    EXPECT_EQ(handle.height(), 8);
    mouse(QEvent::MouseButtonPress, 500);
    mouse(QEvent::MouseMove, 550);
    EXPECT_EQ(table.minimumHeight(), 250);
    EXPECT_EQ(stored(), 250);
    mouse(QEvent::MouseMove, 300);
    EXPECT_EQ(table.minimumHeight(), 80);
    EXPECT_EQ(stored(), 80);
    mouse(QEvent::MouseButtonRelease, 300);
    EXPECT_FALSE(handle.isDragging());
    mouse(QEvent::MouseMove, 700);
    EXPECT_EQ(table.minimumHeight(), 80);
}

TEST_F(TableHeightHandle, RightButtonDoesNotDrag) {
    mouse(QEvent::MouseButtonPress, 500, Qt::RightButton);
    EXPECT_FALSE(handle.isDragging());
    mouse(QEvent::MouseMove, 600);
    EXPECT_EQ(table.minimumHeight(), 0);
    EXPECT_EQ(stored(), -1);
}

TEST_F(TableHeightHandle, RestoreTakesOnlyHeightsOf80OrMore) {
    struct {
        int64_t stored;
        int expected;
    } const cases[] = {{-1, 0}, {79, 0}, {80, 80}, {320, 320}};
    for (const auto& c : cases) {
        table.setMinimumHeight(0);
        if (c.stored >= 0)
            options()->setLLong(handle.optionKey(), c.stored);
        handle.restoreHeight();
        EXPECT_EQ(table.minimumHeight(), c.expected) << c.stored;
    }
}
