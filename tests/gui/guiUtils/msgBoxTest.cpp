// The message box clicked with QTest while it runs modally: buttons, their
// order and default, results, wrapping, sizing, icons, and the refreshed
// boxes of the notification dialogs.
#include "gui/guiUtils/msgBox.h"

#include "gui/guiUtils/designConfig.h"
#include "support/modalWatcher.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs action on the box once it shows modally (from inside its event
// loop). A box the action leaves open fails the test and is closed by the
// watcher's limit, counted from when it showed, so a failing test cannot hang.
class onModal {
public:
    explicit onModal(std::function<void(QWidget*)> action) {
        watcher_.expect([this, action = std::move(action)](QWidget& box) {
            done_ = true;
            action(&box);
        });
    }
    bool ran() const { return done_; }

private:
    kvTest::modalWatcher watcher_;
    bool done_ = false;
};

// The box's buttons from left to right.
std::vector<QPushButton*> buttonsOf(QWidget* box) {
    auto buttons = box->findChildren<QPushButton*>();
    std::vector<QPushButton*> sorted(buttons.begin(), buttons.end());
    std::sort(sorted.begin(), sorted.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return sorted;
}

std::vector<QString> textsOf(const std::vector<QPushButton*>& buttons) {
    std::vector<QString> texts;
    for (auto* b : buttons)
        texts.push_back(b->text());
    return texts;
}

QPushButton* buttonWithText(QWidget* box, const QString& text) {
    for (auto* b : buttonsOf(box))
        if (b->text() == text)
            return b;
    return nullptr;
}

int defaultsOf(QWidget* box) {
    const auto buttons = buttonsOf(box);
    return static_cast<int>(std::count_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); }));
}

// The label showing the text; the zero-width spaces that let a long word wrap show nothing.
QLabel* textLabelOf(QWidget* box, const QString& text) {
    for (auto* label : box->findChildren<QLabel*>())
        if (QString(label->text()).remove(QChar(u'\u200B')) == text)
            return label;
    return nullptr;
}

QLabel* iconLabelOf(QWidget* box) {
    for (auto* label : box->findChildren<QLabel*>())
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            return label;
    return nullptr;
}

QImage standardIconImage(QStyle::StandardPixmap kind) {
    return QApplication::style()->standardIcon(kind).pixmap(32, 32).toImage();
}

// Runs the box through run, lets look inspect it once it shows, then closes
// it with Escape; the result of run.
int inspectAndEscape(const std::function<int()>& run, const std::function<void(QWidget*)>& look) {
    const onModal close([&](QWidget* shown) {
        look(shown);
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    return run();
}

// The icon the box shows when it runs.
QImage shownIcon(msgBox& box) {
    QImage icon;
    inspectAndEscape([&] { return box.exec(); },
                     [&](QWidget* shown) {
                         if (QLabel* label = iconLabelOf(shown))
                             icon = label->pixmap(Qt::ReturnByValue).toImage();
                     });
    return icon;
}

} // namespace

TEST(MsgBox, CreatedBoxHasOneOkButtonAndReturnsItsCode) {
    auto box = msgBox::create(nullptr);
    box->setText("Hello");
    std::vector<QString> texts;
    int defaults = -1;
    onModal click([&](QWidget* shown) {
        const auto buttons = buttonsOf(shown);
        texts = textsOf(buttons);
        defaults = defaultsOf(shown);
        if (!buttons.empty())
            QTest::mouseClick(buttons.front(), Qt::LeftButton);
    });
    EXPECT_EQ(box->exec(), msgBox::Ok);
    EXPECT_TRUE(click.ran());
    EXPECT_EQ(texts, (std::vector<QString>{"Ok"}));
    EXPECT_EQ(defaults, 0);
}

TEST(MsgBox, QuestionShowsYesNoCancelInOrderWithItsDefault) {
    auto box = msgBox::create(nullptr);
    std::vector<QString> texts;
    QString defaultText;
    QString title;
    onModal click([&](QWidget* shown) {
        const auto buttons = buttonsOf(shown);
        texts = textsOf(buttons);
        for (auto* b : buttons)
            if (b->isDefault())
                defaultText = b->text();
        title = shown->windowTitle();
        QTest::mouseClick(buttonWithText(shown, "No"), Qt::LeftButton);
    });
    EXPECT_EQ(box->question(nullptr, "Title", "Save the changes?", 0x414000, msgBox::No), msgBox::No);
    EXPECT_EQ(texts, (std::vector<QString>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(defaultText, "No");
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(box->iconKind(), msgBox::iconQuestion);
}

TEST(MsgBox, DefaultThatIsNotInTheSetMarksNoButtonAndOtherBitsAreIgnored) {
    auto box = msgBox::create(nullptr);
    int defaults = -1;
    size_t count = 0;
    // 0x1 and 0x8000000 are no buttons; Save is no member of the set.
    const int result = inspectAndEscape(
        [&] { return box->critical(nullptr, "t", "x", msgBox::Ok | msgBox::Cancel | 0x1 | 0x8000000, msgBox::Save); },
        [&](QWidget* shown) {
            count = buttonsOf(shown).size();
            defaults = defaultsOf(shown);
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(defaults, 0);
}

TEST(MsgBox, EscapeReturnsZero) {
    auto box = msgBox::create(nullptr);
    EXPECT_EQ(inspectAndEscape([&] { return box->exec(); }, [](QWidget*) {}), 0);
}

TEST(MsgBox, TextWrapsAbove65Characters) {
    struct wrapCase {
        int length;
        bool wraps;
    };
    for (const wrapCase c : {wrapCase{65, false}, wrapCase{66, true}}) {
        auto box = msgBox::create(nullptr);
        const QString text(c.length, QChar('a'));
        box->setText(text);
        bool wraps = !c.wraps;
        inspectAndEscape([&] { return box->exec(); },
                         [&](QWidget* shown) {
                             if (QLabel* label = textLabelOf(shown, text))
                                 wraps = label->wordWrap();
                         });
        EXPECT_EQ(wraps, c.wraps) << c.length;
    }
}

// Bounded, unless the buttons need more: the layout's least width is a floor.
TEST(MsgBox, MinimumWidthFromButtonsAndTextBoundedAt500) {
    struct sizeCase {
        int buttons;
        QString text;
        int minimumWidth;
    };
    const sizeCase cases[] = {
        {msgBox::Ok, "Hi", 16 + msgBox::minimumButtonWidth},
        {msgBox::Ok | msgBox::Save | msgBox::Yes | msgBox::No | msgBox::Cancel, "Hi", msgBox::maximumMinimumWidth},
    };
    for (const auto& c : cases) {
        auto box = msgBox::create(nullptr);
        box->setStandardButtons(c.buttons, 0);
        box->setText(c.text);
        int width = 0;
        int buttonsNeed = 0;
        inspectAndEscape([&] { return box->exec(); }, [&](QWidget* shown) {
            width = shown->minimumWidth();
            buttonsNeed = shown->layout()->minimumSize().width();
        });
        EXPECT_EQ(width, std::max(c.minimumWidth, buttonsNeed)) << c.buttons;
    }
}

TEST(MsgBox, IconKindsOutsideTheTableLeaveTheIcon) {
    auto box = msgBox::create(nullptr);
    box->setIcon(msgBox::iconCritical);
    box->setIcon(0);
    box->setIcon(5);
    EXPECT_EQ(shownIcon(*box), standardIconImage(QStyle::SP_MessageBoxCritical));
    EXPECT_EQ(box->iconKind(), 5);
}

TEST(MsgBox, DesignIconOfAnUnlistedKindIsTheStandardInformationIcon) {
    struct iconCase {
        uint64_t kind;
        bool designImage;
    };
    // (0, 6) information is listed; (0, 7) is not (warning is (2, 7)).
    for (const iconCase c : {iconCase{uint64_t(6) << 32, true}, iconCase{uint64_t(7) << 32, false}}) {
        auto box = msgBox::create(nullptr);
        box->setDesignIcon(c.kind);
        const QImage icon = shownIcon(*box);
        ASSERT_FALSE(icon.isNull());
        const QImage designImage = QImage(":/images/nicons/info.png")
                                       .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(icon.format());
        EXPECT_EQ(icon == designImage, c.designImage) << c.kind;
        EXPECT_EQ(icon == standardIconImage(QStyle::SP_MessageBoxInformation).convertToFormat(icon.format()),
                  !c.designImage)
            << c.kind;
    }
}

TEST(MsgBox, ExecButtonsRefreshesTextsAndClosesWithZeroWhenKeepOpenTurnsFalse) {
    auto box = msgBox::create(nullptr);
    int countdown = 4;
    std::vector<QString> seenTexts; // the button's text at each refresh
    std::vector<msgBox::buttonDesc_t> buttons(1);
    buttons[0].code = 0; // this button does not close the box
    buttons[0].text = "Wait";
    buttons[0].textFn = [&] { return QString("Wait %1").arg(--countdown); };
    const int result = box->execButtons(
        uint64_t(6) << 32, "Counting down", std::move(buttons), [&] { return QString("Left %1").arg(countdown); },
        [&] {
            if (QWidget* shown = QApplication::activeModalWidget())
                seenTexts.push_back(buttonsOf(shown).front()->text());
            return countdown > 1;
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seenTexts, (std::vector<QString>{"Wait 3", "Wait 2", "Wait 1"}));
}

TEST(MsgBox, ExecButtonsReturnsTheCodeOfAClickFunction) {
    auto box = msgBox::create(nullptr);
    std::vector<msgBox::buttonDesc_t> buttons(2);
    buttons[0].text = "Send";
    buttons[0].onClick = [] { return 7; };
    buttons[1].text = "Cancel";
    buttons[1].code = 9;
    buttons[1].isDefault = true;
    QString title;
    QTimer waitForTitle;
    onModal click([&](QWidget* shown) {
        // The title comes with the first refresh; then the click.
        QObject::connect(&waitForTitle, &QTimer::timeout, [&, shown] {
            if (shown->windowTitle().isEmpty())
                return;
            waitForTitle.stop();
            title = shown->windowTitle();
            QTest::mouseClick(buttonWithText(shown, "Send"), Qt::LeftButton);
        });
        waitForTitle.start(10);
    });
    EXPECT_EQ(box->execButtons(0, "Send the report?", std::move(buttons), [] { return QString("Report"); }, {}),
              7);
    EXPECT_EQ(title, "Report");
}

// The critical box the option hooks show: its text and title, under no parent.
TEST(MsgBox, ShowCriticalShowsTheTextAndTheTitle) {
    QStringList texts;
    QString title;
    bool parentless = false;
    onModal close([&](QWidget* shown) {
        for (auto* label : shown->findChildren<QLabel*>())
            texts << label->text();
        title = shown->windowTitle();
        parentless = shown->parentWidget() == nullptr;
        const auto buttons = buttonsOf(shown);
        if (!buttons.empty())
            QTest::mouseClick(buttons.front(), Qt::LeftButton);
    });
    msgBox::showCritical("Disk full", "Archive");
    EXPECT_TRUE(close.ran());
    EXPECT_TRUE(texts.contains("Disk full")) << texts.join("|").toStdString();
    EXPECT_EQ(title, "Archive");
    EXPECT_TRUE(parentless);
}

// A seam stands in for the box while it lives, and an inner one for the
// outer; each end restores what was there, so no test leaves one behind.
TEST(MsgBox, TheCriticalBoxSeamEndsWithItsScope) {
    std::vector<std::string> calls;
    {
        const msgBox::criticalSeam_t outer(
            [&](const QString& text, const QString&) { calls.push_back("outer " + text.toStdString()); });
        msgBox::showCritical("a");
        {
            const msgBox::criticalSeam_t inner([&](const QString& text, const QString& title) {
                calls.push_back("inner " + text.toStdString() + " " + title.toStdString());
            });
            msgBox::showCritical("b", "t");
        }
        msgBox::showCritical("c");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"outer a", "inner b t", "outer c"}));
    EXPECT_FALSE(msgBox::criticalSeam_t::active());
}
