// A report that fails on the demo station tells the operator so in the
// window's language, down to the words around the folder it names.
#include "demoStationTest.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "meteoSessions/soundingSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

class reportErrorTexts : public kvTest::demoStationTest {
protected:
    // A sequence whose one step writes into a folder that does not exist.
    static void folderReport(kvOptions::kvOptionsHolder& h, const std::string& folder) {
        h.setString("repSequences.cv.0.seqUid", "R", false);
        h.setString("repSequences.cv.0.seqDescr", "Folder report", false);
        h.setLLong("repSequences.rows", 1);
        h.setString("repSequences.R.repSequenceElements.cv.0.elUid", "f", false);
        h.setString("repSequences.R.repSequenceElements.cv.0.elType", "addTgtP", false);
        h.setString("repSequences.R.repSequenceElements.cv.0.elDescription", "TEMP", false);
        h.setLLong("repSequences.R.repSequenceElements.rows", 1);
        h.setString("repSequences.R.steps.f.Target path", folder, false);
    }

    // The text the window shows for the run's notification, once it tells the failure.
    QString failureShown(const std::string& title) {
        QString shown;
        kvTest::processUntil([&] {
            notifications::notifications& centre = *app_->getNotifications();
            for (size_t i = 0; i < centre.count(); ++i)
                if (auto element = centre.getElement(i).lock();
                    element && element->getTitle().text == title &&
                    element->getText().text == "Error executing report: %1")
                    // What the popup shows once it has taken the failure in.
                    if (const auto* popup = QNotifyWidget::popupOf(*element);
                        popup && popup->text == element->getText() && popup->textArg == element->getTextArg())
                        shown = popup->bodyText;
            return !shown.isEmpty();
        });
        return shown;
    }
};

} // namespace

TEST_F(reportErrorTexts, AMissingFolderIsNamedInTheWindowsLanguage) {
    const std::string folder = (dir_ / "no" / "such" / "folder").string();
    const struct {
        const char* language;
        QString expected;
    } cases[] = {
        {"ru", QString::fromUtf8("Ошибка выполнения отчёта: TEMP: Неверный путь; папка: %1/; "
                                 "Ошибка подготовки назначения")},
        {"en", "Error executing report: TEMP: Invalid path; folder: %1/; Target initialization error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        openStation(c.language, [&folder](kvOptions::kvOptionsHolder& h) { folderReport(h, folder); });
        auto controller = reports_->controller();
        ASSERT_TRUE(controller);
        // As the Reports menu starts it.
        ASSERT_TRUE(controller->executeManual("R", meteoSession::sourceOfSession(app_->getSession(0))));
        EXPECT_EQ(failureShown("Folder report").toStdString(),
                  c.expected.arg(QString::fromStdString(folder)).toStdString());
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}
