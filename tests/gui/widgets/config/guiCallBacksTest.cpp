// The registry's entry points: every one can be replaced and is tested for
// emptiness by its callers; the built-in message box shows the text in its
// own translation context with the critical icon and does nothing without one.
#include "gui/widgets/config/guiCallBacks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>
#include <gtest/gtest.h>

#include "support/modalWatcher.h"

namespace {

class boxTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QString(context) == "boxContext" && QString(source) == "Disk full")
            return "Kein Platz";
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(guiCallBacks, TheBuiltInMessageBox) {
    auto& callBacks = guiCallBacks::instance();
    ASSERT_TRUE(callBacks.messageBoxCall) << "installed from the start";
    EXPECT_TRUE(callBacks.optionsSetEditCall) << "the set editor";
    EXPECT_TRUE(callBacks.usersListEditCall) << "the user list";
    EXPECT_FALSE(callBacks.scriptEditorCall);

    kvTest::modalWatcher watcher(true);
    callBacks.messageBoxCall(nullptr, nullptr);
    EXPECT_TRUE(watcher.seen().empty()) << "no text, no box";

    boxTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QStringList texts;
    QString title;
    watcher.expect([&](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            texts << label->text();
        title = box.windowTitle();
        box.close();
    });
    const dt::trString text("Disk full", "boxContext");
    const dt::trString caption("Archive");
    callBacks.messageBoxCall(&text, &caption);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(texts.contains("Kein Platz")) << texts.join("|").toStdString();
    EXPECT_EQ(title, "Archive");
    EXPECT_EQ(watcher.seen().size(), 1u);
}
