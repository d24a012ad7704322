// The critical fault dialog: what it shows of the fault and the choice each
// button writes into the record.
#include "gui/widgets/guiWidgets/criticalFaultDialog.h"

#include "debugging/criticalFaults.h"
#include "support/dialogButtons.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"

#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<criticalFaultRecord_t> makeFault() {
    auto fault = std::make_shared<criticalFaultRecord_t>();
    fault->task.name = dt::trString("Decoder worker", "");
    fault->fault.text = "Access violation reading address 0x0000000000000010";
    fault->fault.report =
        "Fault report: access violation in decoder::run, a very long line that must not wrap at all";
    return fault;
}

} // namespace

TEST(CriticalFaultDialog, ShowsTheTaskTheMessageAndTheReport) {
    auto fault = makeFault();
    criticalFaultDialog dialog(fault, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Critical fault");
    EXPECT_EQ(dialog.size(), QSize(440, 280));
    auto* text = dialog.findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(criticalFaultDialog::faultText(*fault),
              "Error source task:\r\nDecoder worker\r\n\r\nError message:\r\n" +
                  QString::fromStdString(fault->fault.text) + "\r\n\r\nDetail information:\r\n" +
                  QString::fromStdString(fault->fault.report));
    EXPECT_TRUE(text->toPlainText().contains("Decoder worker"));
    EXPECT_TRUE(text->toPlainText().contains("must not wrap at all"));
}

TEST(CriticalFaultDialog, EachButtonWritesItsChoice) {
    struct choiceCase {
        const char* button; // null: Escape
        int choice;
    };
    const choiceCase cases[] = {{"Close app", 1}, {"Recovery restart", 2}, {"Ignore", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        auto fault = makeFault();
        criticalFaultDialog dialog(fault, nullptr);
        QTimer::singleShot(0, [&] {
            if (c.button)
                kvTest::buttonNamed(dialog, c.button)->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(fault->choice.load(), c.choice);
    }
}

// The Russian captions are longer than the English ones: the dialog grows
// so that every button shows its whole text.
TEST(CriticalFaultDialog, ButtonsShowTheirWholeTextInBothLanguages) {
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        criticalFaultDialog dialog(makeFault(), nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        const auto buttons = dialog.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 3);
        if (language.russian) {
            EXPECT_EQ(buttons[0]->text(), QString::fromUtf8("Перезапуск с восстановлением"));
        }
        for (QPushButton* button : buttons) {
            EXPECT_GE(button->sizeHint().width(), button->fontMetrics().horizontalAdvance(button->text()));
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        EXPECT_GE(dialog.width(), 440);
        EXPECT_GE(dialog.height(), 280);
    }
}

TEST(CriticalFaultDialog, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        kvTest::russianTranslation translation(language.russian);
        criticalFaultDialog dialog(makeFault(), nullptr);
        EXPECT_TRUE(kvTest::checkScreenshot(dialog, QString("criticalFaultDialog-") + language.name));
        dialog.resize(dialog.minimumSize());
        EXPECT_TRUE(kvTest::checkScreenshot(dialog, QString("criticalFaultDialog-min-") + language.name));
    }
}
