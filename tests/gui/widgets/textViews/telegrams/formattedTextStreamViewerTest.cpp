// The formatted text view on streams of the telegram writer and on cut and
// odd streams: the pieces and headings it reads, the page layout, the hover
// with its floating box, the click that asks for a special point, the
// selection marks and scrolling.
#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"

#include "telegramViewsTestSupport.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QTest>

#include <string>
#include <vector>

using telegramViewsTest::annotated;
using telegramViewsTest::processUntil;
using telegramViewsTest::streamOf;
using piece_t = formattedTextStreamViewer::textLine_t;

namespace {

// The pieces as text: line breaks as "|".
std::vector<std::string> pieceTexts(const formattedTextStreamViewer& view) {
    std::vector<std::string> texts;
    for (const auto& piece : view.pieces())
        texts.push_back(piece.kind == piece_t::kindBreak ? "|" : piece.text.toStdString());
    return texts;
}

const piece_t* pieceNamed(const formattedTextStreamViewer& view, const QString& text) {
    for (const auto& piece : view.pieces())
        if (piece.kind == piece_t::kindText && piece.text == text)
            return &piece;
    return nullptr;
}

class FormattedTextView : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void load(const std::string& bytes) {
        auto in = streamOf(bytes);
        view.loadStream(in);
        view.ensureLayout();
    }
    // Where the middle of the piece with that text is on the widget.
    QPoint middleOf(const QString& text) const {
        const piece_t* piece = pieceNamed(view, text);
        EXPECT_NE(piece, nullptr) << text.toStdString();
        if (!piece)
            return {};
        return QPoint(int(piece->x + piece->width / 2),
                      int(piece->y - view.scrollPosition() + piece->height / 2));
    }
    void moveMouse(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }
    void press(Qt::MouseButton button, const QPoint& at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    formattedTextStreamViewer view{nullptr};
};

TEST_F(FormattedTextView, ReadsStreams) {
    struct case_t {
        const char* name;
        std::string bytes;
        std::vector<std::string> pieces;
    };
    const std::string cutValue = annotated().valued("AB", "value %1", 1.5, 1).bytes();
    const case_t cases[] = {
        {"empty stream", "", {}},
        {"group of CR LF",
         annotated().raw("A").bytes() + "\x02\r\n\x03\x12"
                                        "end\x04",
         {"A", "|"}},
        {"plain CR LF CR LF", "A\r\n\r\nB", {"A", "|", "|", "B"}},
        {"plain LF LF", "A\n\nB", {"A", "|", "B"}},
        {"plain CR CR CR", "A\r\r\rB", {"A", "|", "|", "B"}},
        {"groups and separators", annotated().group("11").group("22").bytes(), {"11", " ", "22", " "}},
        {"group with a line end inside", annotated().group("X\r\nY").bytes(), {"X", "|", "Y", " "}},
        {"part end", annotated().group("11").finishPart().bytes(), {"11", "=", "|"}},
        {"cut in the group text",
         "A\x02"
         "BC",
         {"A", "BC"}},
        {"cut in the value", cutValue.substr(0, cutValue.find('\x11') + 5), {}},
        {"cut in the description", cutValue.substr(0, cutValue.size() - 3), {"value %"}},
        {"cut in a heading's level", "A\x01\x1D", {"A"}},
        {"cut in a heading's text", "\x01\x1D\x01Head", {"Head"}},
        {"UTF-8 text", "Т\x02Группа\x03\x12описание\x04", {"Т", "Группа"}},
        {"lead byte takes a control byte", "\xC3\x02Z", {QString::fromUtf8("\xC3\x02Z").toStdString()}},
    };
    for (const case_t& c : cases) {
        load(c.bytes);
        EXPECT_EQ(pieceTexts(view), c.pieces) << c.name;
        ASSERT_FALSE(view.headings().empty()) << c.name;
        EXPECT_TRUE(view.headings()[0].text.empty()) << c.name;
    }
}

TEST_F(FormattedTextView, GroupsCarryTheirFields) {
    load(annotated()
             .heading(0, "Part A")
             .heading(1, "Section 1")
             .valued("12345", "Height %1 m", 1234.56, 1, {3, 42})
             .group("ZZ", "plain")
             .bytes());
    const piece_t* valued = pieceNamed(view, "12345");
    ASSERT_NE(valued, nullptr);
    EXPECT_EQ(valued->description, "Height %1 m");
    EXPECT_TRUE(valued->hasValue);
    EXPECT_DOUBLE_EQ(valued->value, 1234.56);
    EXPECT_EQ(valued->precision, 1);
    EXPECT_EQ(valued->spKind, 3);
    EXPECT_EQ(valued->spDataIndex, 42);
    EXPECT_EQ(valued->depth, 2);
    EXPECT_EQ(view.headings()[size_t(valued->path[0])].text, "Part A");
    EXPECT_EQ(view.headings()[size_t(valued->path[1])].text, "Section 1");
    const piece_t* plain = pieceNamed(view, "ZZ");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasValue);
    EXPECT_EQ(plain->spKind, 0);
}

TEST_F(FormattedTextView, HeadingsBuildThePath) {
    // An empty heading closes its level and the deeper ones; levels beyond 0..4 are ignored.
    load(annotated()
             .heading(0, "P")
             .heading(1, "S")
             .heading(2, "G")
             .group("deep")
             .heading(1, "")
             .group("shallow")
             .heading(7, "ignored")
             .heading(-1, "ignored too")
             .group("still")
             .heading(1, "Rec", {6, 5})
             .group("first")
             .heading(1, "Rec again", {6, 5})
             .group("second")
             .bytes());
    EXPECT_EQ(pieceNamed(view, "deep")->depth, 3);
    EXPECT_EQ(pieceNamed(view, "shallow")->depth, 1);
    EXPECT_EQ(pieceNamed(view, "still")->depth, 1);
    // Two kind-6 headings of one record share one entry.
    EXPECT_EQ(view.headings().size(), 5u);
    EXPECT_EQ(pieceNamed(view, "first")->path[1], pieceNamed(view, "second")->path[1]);
    EXPECT_EQ(view.headings()[size_t(pieceNamed(view, "second")->path[1])].text, "Rec");
}

TEST_F(FormattedTextView, LaysOutLikeAPage) {
    load(annotated().group("AAAA").raw("\r\n").group("BB").bytes());
    const piece_t* a = pieceNamed(view, "AAAA");
    const piece_t* b = pieceNamed(view, "BB");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->x, 5.0);
    EXPECT_EQ(a->y, 5.0);
    EXPECT_EQ(b->x, 5.0);
    EXPECT_EQ(b->y, 5.0 + a->height);
    EXPECT_NEAR(b->width * 2, a->width, 1e-9);
    EXPECT_EQ(view.scrollMaximum(), 0);

    // A piece wider than the page that starts a line goes to the next one, leaving that empty.
    load(std::string(400, 'W'));
    ASSERT_EQ(view.pieces().size(), 1u);
    EXPECT_EQ(view.pieces()[0].x, 5.0);
    EXPECT_EQ(view.pieces()[0].y, 5.0 + view.pieces()[0].height);
}

TEST_F(FormattedTextView, HoverAndClickFollowTheLinks) {
    std::vector<std::pair<int, int>> clicks;
    QObject::connect(&view, &formattedTextStreamViewer::spVisibilitySet,
                     [&](sptDrawningType kind, int index) { clicks.emplace_back(int(kind), index); });
    load(annotated()
             .heading(0, "Part")
             .heading(1, "Humidity point", {2, 17})
             .valued("HUMI", "Humidity %1", 55.5, 1)
             .heading(1, "Record", {6, 3})
             .group("REC")
             .heading(1, "")
             .valued("OWN", "own link %1", 2, 0, {4, 9})
             .group("NONE")
             .bytes());

    struct case_t {
        const char* text;
        int hoverKind;
        int hoverIndex;
        Qt::CursorShape cursor;
        int emittedKind; // -1: nothing emitted
    };
    const case_t cases[] = {
        {"HUMI", 2, 17, Qt::PointingHandCursor, 2},
        {"REC", 6, 3, Qt::PointingHandCursor, 0},
        {"OWN", 4, 9, Qt::PointingHandCursor, 4},
        {"NONE", 0, 0, Qt::ArrowCursor, -1},
    };
    for (const case_t& c : cases) {
        const QPoint at = middleOf(c.text);
        moveMouse(at);
        EXPECT_TRUE(view.hoverValid()) << c.text;
        EXPECT_EQ(view.hoverKind(), c.hoverKind) << c.text;
        EXPECT_EQ(view.hoverDataIndex(), c.hoverIndex) << c.text;
        EXPECT_EQ(view.cursor().shape(), c.cursor) << c.text;
        clicks.clear();
        press(Qt::RightButton, at);
        EXPECT_TRUE(clicks.empty()) << c.text << ": a right click emits nothing";
        press(Qt::LeftButton, at);
        if (c.emittedKind < 0) {
            EXPECT_TRUE(clicks.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(clicks.size(), 1u) << c.text;
        EXPECT_EQ(clicks[0], std::make_pair(c.emittedKind, c.hoverIndex)) << c.text;
    }

    // Leaving the page drops the hover; the mouse below the text hovers nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hoverValid());
    moveMouse(QPoint(10, view.height() - 10));
    EXPECT_FALSE(view.hoverValid());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FormattedTextView, HoverBoxStaysInsideThePage) {
    annotated text;
    text.heading(0, "Part");
    for (int line = 0; line < 60; ++line)
        text.valued("L" + std::to_string(line), "Line %1", line, 0).raw("\r\n");
    load(text.bytes());
    const QPoint top = middleOf("L0");
    moveMouse(top);
    view.repaint();
    const QRect below = view.hoverBoxRect();
    ASSERT_FALSE(below.isEmpty());
    EXPECT_EQ(below.top(), top.y() + 16);
    EXPECT_EQ(below.left(), top.x() + 16);

    // Near the bottom of the page the box stands above the mouse, its bottom 9 pixels above it.
    const int visibleBottom = view.height() - 5;
    const piece_t* low = nullptr;
    for (const auto& piece : view.pieces())
        if (piece.kind == piece_t::kindText && piece.y + piece.height <= visibleBottom &&
            piece.text.startsWith('L'))
            low = &piece;
    ASSERT_NE(low, nullptr);
    const QPoint at(int(low->x + 2), int(low->y + low->height - 2));
    moveMouse(at);
    view.repaint();
    const QRect above = view.hoverBoxRect();
    ASSERT_FALSE(above.isEmpty());
    EXPECT_EQ(above.bottom() + 1, at.y() - 9);
    // Two lines: the heading and the description with its value.
    EXPECT_EQ(above.height(), 2 * int(low->height + 2) + 9);
}

TEST_F(FormattedTextView, SelectionMarksThePointsGroups) {
    load(annotated()
             .heading(0, "Part")
             .heading(1, "Temperature point", {1, 8})
             .group("UNDER")
             .heading(1, "")
             .group("OWN", "own", {1, 8})
             .group("OTHER", "other", {1, 9})
             .group("WIND", "wind", {3, 8})
             .bytes());
    const auto level = [&](const char* text) { return pieceNamed(view, text)->selectionLevel; };
    view.selectSpecialPoint(1, 8);
    EXPECT_EQ(level("UNDER"), 2);
    EXPECT_EQ(level("OWN"), 2);
    EXPECT_EQ(level("OTHER"), -1);
    EXPECT_EQ(level("WIND"), -1);
    view.selectSpecialPoint(3, 8);
    EXPECT_EQ(level("WIND"), 2);
    EXPECT_EQ(level("OWN"), -1);
    // The selection stays across a load.
    load(annotated().group("WIND", "wind", {3, 8}).bytes());
    EXPECT_EQ(level("WIND"), 1);
    for (const auto& [kind, index] : {std::pair{6, 8}, std::pair{1, -1}}) {
        view.selectSpecialPoint(kind, index);
        EXPECT_EQ(view.selectedKind(), 0);
        EXPECT_EQ(level("WIND"), -1);
    }
}

TEST_F(FormattedTextView, ScrollsAndKeepsItsPlaceOnReload) {
    annotated text;
    for (int line = 0; line < 60; ++line)
        text.group("L" + std::to_string(line)).raw("\r\n");
    load(text.bytes());
    ASSERT_GT(view.scrollMaximum(), 0);
    EXPECT_TRUE(processUntil([&] { return view.scrollBar()->isVisible(); }));

    QWheelEvent down(QPointF(50, 50), view.mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.scrollPosition(), 20);
    EXPECT_EQ(view.scrollBar()->value(), 20);
    QWheelEvent up(QPointF(50, 50), view.mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &up);
    QCoreApplication::sendEvent(&view, &up);
    EXPECT_EQ(view.scrollPosition(), 0);

    view.scrollBar()->setValue(view.scrollMaximum() - 3);
    const int position = view.scrollPosition();
    load(text.bytes());
    EXPECT_EQ(view.scrollPosition(), position);
    // A shorter telegram lowers the position to its end.
    load(annotated().group("short").bytes());
    EXPECT_EQ(view.scrollPosition(), 0);
    EXPECT_TRUE(processUntil([&] { return !view.scrollBar()->isVisible(); }));
}

TEST_F(FormattedTextView, MessagesAreAppendedAsPlainText) {
    load(annotated().group("G", "g", {1, 1}).bytes());
    view.appendText("Data is not\nformed");
    EXPECT_EQ(pieceTexts(view), (std::vector<std::string>{"G", " ", "Data is not", "|", "formed"}));
    EXPECT_EQ(view.pieces().back().depth, 0);
    view.clearText();
    EXPECT_TRUE(view.pieces().empty());
}

} // namespace
