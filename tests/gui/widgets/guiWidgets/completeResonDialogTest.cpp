// The completion reason dialog as the operator meets it: the eleven codes
// with "Balloon break" chosen, and what each way of leaving the dialog hands
// back to the caller.
#include "gui/widgets/guiWidgets/completeResonDialog.h"

#include "support/modalWatcher.h"
#include "support/waitUntil.h"
#include "support/windowShots.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using kvBaseTypes::flyCompletionCode;

namespace {

completeResonDialog& asDialog(QWidget& widget) {
    auto* dialog = qobject_cast<completeResonDialog*>(&widget);
    EXPECT_NE(dialog, nullptr) << widget.metaObject()->className();
    return *dialog;
}

} // namespace

TEST(completeResonDialog, OffersTheElevenCodesWithBalloonBreakChosen) {
    completeResonDialog dialog(nullptr);
    const int expectedCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 30};
    const char* expectedTexts[] = {"Balloon break",
                                   "Balloon icing",
                                   "Gas leakage or soaring balloon",
                                   "Weak signal or signal loss",
                                   "Battery failure",
                                   "Ground equipment failure",
                                   "Signal interference",
                                   "Meteosonde failure",
                                   "Intensive packet loss",
                                   "Interrupted by operator",
                                   "Other reason"};
    QComboBox& codes = *dialog.codeList();
    ASSERT_EQ(codes.count(), 11);
    for (int i = 0; i < codes.count(); ++i) {
        EXPECT_EQ(codes.itemData(i, Qt::UserRole).toString(), QString::number(expectedCodes[i])) << i;
        EXPECT_EQ(codes.itemText(i), expectedTexts[i]) << i;
    }
    EXPECT_EQ(codes.currentIndex(), 0);
    EXPECT_EQ(dialog.windowTitle(), "Select completion reason");
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_GE(dialog.minimumWidth(), 400);
    EXPECT_GE(dialog.minimumHeight(), 200);
}

TEST(completeResonDialog, HandsBackOnlyWhatTheOperatorConfirmed) {
    struct leaveCase {
        const char* name;
        std::function<void(completeResonDialog&)> act;
        bool accepted;
        flyCompletionCode code;
        std::string comment;
    };
    const std::string multiLine = "Сигнал пропал\nна 12 км";
    const leaveCase cases[] = {
        {"OK with an empty comment", [](completeResonDialog& d) { d.okButton()->click(); }, true,
         kvBaseTypes::fccBalloonBreak, ""},
        {"OK with a code and a comment of two lines",
         [&](completeResonDialog& d) {
             d.codeList()->setCurrentIndex(9);
             d.commentField()->setPlainText(QString::fromStdString(multiLine));
             d.okButton()->click();
         },
         true, kvBaseTypes::fccInterruptedByOperator, multiLine},
        {"Enter outside the comment",
         [](completeResonDialog& d) {
             d.codeList()->setCurrentIndex(10);
             QTest::keyClick(d.okButton(), Qt::Key_Return);
         },
         true, kvBaseTypes::fccOtherReason, ""},
        {"Cancel",
         [](completeResonDialog& d) {
             d.commentField()->setPlainText("typed, then cancelled");
             d.cancelButton()->click();
         },
         false, kvBaseTypes::fccSignalLoss, "kept"},
        {"Escape", [](completeResonDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false,
         kvBaseTypes::fccSignalLoss, "kept"},
        {"closed by the title bar", [](completeResonDialog& d) { d.close(); }, false,
         kvBaseTypes::fccSignalLoss, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& widget) { c.act(asDialog(widget)); });
        std::string comment = "kept";
        flyCompletionCode code = kvBaseTypes::fccSignalLoss;
        EXPECT_EQ(completeResonDialog::selectReason(comment, code, nullptr), c.accepted);
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(comment, c.comment);
    }
}

TEST(completeResonDialog, TabInTheCommentMovesTheFocusOn) {
    completeResonDialog dialog(nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.commentField()->setFocus();
    ASSERT_TRUE(kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return dialog.commentField()->hasFocus();
    }));
    QTest::keyClick(dialog.commentField(), Qt::Key_Tab);
    EXPECT_FALSE(dialog.commentField()->hasFocus());
    EXPECT_TRUE(dialog.commentField()->toPlainText().isEmpty());
}

TEST(completeResonDialog, CompleteReasonDialogScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    kvTest::shootInBothLanguages(
        {"completeResonDialog", [] { return std::make_unique<completeResonDialog>(nullptr); }});
}
