// The enumeration selector (exclusive buttons reporting the operator's
// choice) and the two-line list delegate (row shades, size, text column).
#include "gui/guiUtils/enumSelector.h"
#include "gui/guiUtils/listDelegate.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <vector>

TEST(EnumSelector, ReportsTheOperatorsChoiceOnce) {
    EnumSelector<bool> afc(nullptr, {{"AFC", true}, {"MFC", false}});
    std::vector<bool> chosen;
    afc.onSelected = [&](bool value) { chosen.push_back(value); };
    auto buttons = afc.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QPushButton* automatic = buttons[0]->text() == "AFC" ? buttons[0] : buttons[1];
    QPushButton* manual = automatic == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(automatic->objectName(), "enumBtn");

    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<bool>{false});
    EXPECT_TRUE(manual->isChecked());

    afc.setValue(true);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(chosen.size(), 1u) << "a programmatic check reports nothing";

    // Without a callback a click only checks.
    afc.onSelected = nullptr;
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_TRUE(manual->isChecked());
}

TEST(EnumSelector, IntValuesSizesAndUnknownValues) {
    EnumSelector<int> mode(nullptr, {{"Off", 0}, {"Low noise amplifier", 1}, {"Attenuator", 2}});
    std::vector<int> chosen;
    mode.onSelected = [&](int value) { chosen.push_back(value); };
    auto buttons = mode.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    mode.setValue(2);
    mode.setValue(5);
    int width = 0;
    int height = 1000;
    for (auto* button : buttons) {
        EXPECT_EQ(button->isChecked(), button->text() == "Attenuator");
        EXPECT_EQ(button->height(), 22);
        width += button->sizeHint().width();
        height = std::min(height, button->sizeHint().height());
    }
    EXPECT_EQ(mode.height(), 22);
    EXPECT_EQ(mode.sizeHint(), QSize(width, height));
    EXPECT_TRUE(chosen.empty());
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<int>{1});
}

namespace {

// Paints row `row` of a one-column list whose background has the given value
// into an image and returns the colour in the middle of the item's left edge.
QColor paintedShade(int value, int row) {
    QListWidget view;
    QPalette palette = view.palette();
    palette.setColor(view.backgroundRole(), QColor::fromHsv(200, 40, value));
    palette.setColor(view.foregroundRole(), Qt::red);
    view.setPalette(palette);
    ListDelegate delegate(&view);
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 40);
    QStandardItemModel model(row + 1, 1);
    delegate.paint(&painter, option, model.index(row, 0));
    painter.end();
    return image.pixelColor(3, 20);
}

} // namespace

TEST(ListDelegate, EvenRowsTakeTheShiftedShade) {
    struct shadeCase {
        int value;
        int row;
        int expected;
    };
    const shadeCase cases[] = {
        {200, 0, 180}, {100, 0, 120}, {128, 0, 148}, {200, 2, 180}, {200, 1, 200}, {100, 3, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paintedShade(c.value, c.row).value(), c.expected) << c.value << " row " << c.row;
    EXPECT_EQ(ListDelegate::rowShade(QColor::fromHsv(10, 20, 129), 0).value(), 109);
}

TEST(ListDelegate, SelectedItemsGetAnInsetOutline) {
    QListWidget view;
    QPalette palette = view.palette();
    palette.setColor(view.backgroundRole(), QColor::fromHsv(200, 40, 200));
    view.setPalette(palette);
    ListDelegate delegate(&view);
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 1));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 40);
    option.state |= QStyle::State_Selected;
    QStandardItemModel model(1, 1);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 20), QColor(Qt::black)) << "the cell's edge stays as it was";
    EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::green)) << "outline one pixel inside with the current pen";
    EXPECT_EQ(image.pixelColor(3, 20).value(), 180);
}

TEST(ListDelegate, SizeAndTextColumn) {
    QListWidget view;
    ListDelegate delegate(&view);
    QStandardItemModel model(1, 1);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), model.index(0, 0)), QSize(200, 40));
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(200, 40));

    // Where the title's ink starts: 10 pixels in without an icon, 30 with one.
    const auto titleStart = [&](bool withIcon) {
        QStandardItemModel items(1, 1);
        items.setData(items.index(0, 0), "WWWW", Qt::DisplayRole);
        if (withIcon) {
            QPixmap icon(16, 16);
            icon.fill(Qt::blue);
            items.setData(items.index(0, 0), icon, Qt::DecorationRole);
        }
        QPalette palette = view.palette();
        palette.setColor(view.backgroundRole(), Qt::white);
        palette.setColor(view.foregroundRole(), Qt::black);
        view.setPalette(palette);
        QImage image(200, 40, QImage::Format_ARGB32);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 40);
        delegate.paint(&painter, option, items.index(0, 0));
        painter.end();
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 20; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
                    return x;
            }
        return -1;
    };
    const int plain = titleStart(false);
    const int withIcon = titleStart(true);
    EXPECT_GE(plain, 10);
    EXPECT_LT(plain, 14);
    EXPECT_GE(withIcon, 30);
    EXPECT_LT(withIcon, 34);
}
