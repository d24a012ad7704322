// The overlay base and the About page built on it: stacking above the
// parent's children, following the parent's size and a new parent, the
// page's place, module list, translated page and removal by a click.
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/overlayWidget.h"
#include "gui/guiUtils/translationInstaller.h"

#include "appCore/kvApplication.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The child drawn last (topmost) among the parent's widget children.
QWidget* topChild(QWidget& parent) {
    QWidget* top = nullptr;
    for (QObject* child : parent.children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            top = widget;
    return top;
}

void deleteScheduled() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(OverlayWidget, StaysAboveEarlierAndLaterChildren) {
    QWidget parent;
    new QLabel("before", &parent);
    auto* overlay = new OverlayWidget(&parent);
    EXPECT_EQ(topChild(parent), overlay);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_NoSystemBackground));
    auto* later = new QLabel("after", &parent);
    EXPECT_EQ(topChild(parent), overlay) << "a later child does not cover the overlay";
    later->raise();
    new QLabel("third", &parent);
    EXPECT_EQ(topChild(parent), overlay);
}

TEST(OverlayWidget, FollowsTheParentsSizeUnlessFixed) {
    QWidget parent;
    auto* overlay = new OverlayWidget(&parent);
    auto* fixed = new OverlayWidget(&parent);
    fixed->setFixedSize(100, 50);
    parent.resize(640, 480);
    QResizeEvent resize(QSize(640, 480), QSize());
    QCoreApplication::sendEvent(&parent, &resize);
    EXPECT_EQ(overlay->size(), QSize(640, 480));
    EXPECT_EQ(fixed->size(), QSize(100, 50));
    EXPECT_EQ(overlay->pos(), QPoint(0, 0));

    // Other widgets' events are ignored.
    QWidget other;
    QResizeEvent otherResize(QSize(10, 10), QSize());
    QCoreApplication::sendEvent(&other, &otherResize);
    EXPECT_EQ(overlay->size(), QSize(640, 480));
}

TEST(OverlayWidget, MovesItsWatchWithTheParent) {
    QWidget first;
    QWidget second;
    auto* overlay = new OverlayWidget(&first);
    overlay->setParent(&second);
    new QLabel("child", &second);
    EXPECT_EQ(topChild(second), overlay);
    QResizeEvent toFirst(QSize(300, 200), QSize());
    QCoreApplication::sendEvent(&first, &toFirst);
    EXPECT_NE(overlay->size(), QSize(300, 200)) << "the old parent is no longer followed";
    QResizeEvent toSecond(QSize(320, 240), QSize());
    QCoreApplication::sendEvent(&second, &toSecond);
    EXPECT_EQ(overlay->size(), QSize(320, 240));

    overlay->setParent(nullptr);
    QResizeEvent again(QSize(50, 40), QSize());
    QCoreApplication::sendEvent(&second, &again);
    EXPECT_EQ(overlay->size(), QSize(320, 240));
    delete overlay;

    // Without a parent it does nothing at all.
    OverlayWidget alone;
    EXPECT_EQ(alone.parent(), nullptr);
}

TEST(AboutWidget, LiesInTheMiddleOfItsParentAndGoesOnAClick) {
    QWidget window;
    window.resize(1000, 700);
    QPointer<aboutWidget> page = new aboutWidget(&window);
    EXPECT_EQ(page->geometry(), QRect(200, 150, 600, 400));
    window.resize(1200, 900);
    QResizeEvent resize(QSize(1200, 900), QSize(1000, 700));
    QCoreApplication::sendEvent(&window, &resize);
    EXPECT_EQ(page->geometry(), QRect(200, 150, 600, 400)) << "fixed in size and place";
    new QLabel("later", &window);
    EXPECT_EQ(topChild(window), page.data());

    // Without an owner's callback a click only hides it.
    page->show();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 200));
    deleteScheduled();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isVisible());

    int removals = 0;
    page->setRemovedCallback([&] { ++removals; });
    page->show();
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(10, 390));
    EXPECT_EQ(removals, 1);
    deleteScheduled();
    EXPECT_FALSE(page) << "deleted after telling its owner";
}

TEST(AboutWidget, ModuleListHasAHeadingOnlyForKindsWithModules) {
    const std::vector<aboutWidget::module_t> modules{
        {aboutWidget::kindComponent, "Comp A"}, {aboutWidget::kindDecoder, "S7"},
        {aboutWidget::kindFeature, "Feat A"},   {aboutWidget::kindComponent, "Comp B"},
        {aboutWidget::kindFeature, "Feat B"},   {aboutWidget::kindComponent, "Comp C"},
    };
    EXPECT_EQ(aboutWidget::moduleListHtml(modules), "<h3>Application features</h3>Feat A, Feat B"
                                                    "<h3>Application components</h3>Comp A, Comp B, Comp C"
                                                    "<h3>Meteo sonde decoders</h3>S7");
    EXPECT_EQ(aboutWidget::moduleListHtml({}), "");

    const QString page = aboutWidget::pageHtml(modules);
    EXPECT_TRUE(page.contains("Components and features included in build"));
    EXPECT_TRUE(page.contains("<h3>Meteo sonde decoders</h3>S7<br>"));
    EXPECT_FALSE(page.contains(aboutWidget::listPlaceholder));
}

TEST(AboutWidget, ShowsTheBuildAndTheRussianPageUnderTheRussianTranslation) {
    QWidget window;
    window.resize(1000, 700);
    {
        aboutWidget page(&window);
        QStringList texts;
        for (auto* label : page.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Kestrovin"));
        EXPECT_TRUE(texts.contains("GUI: " + guiVersionText()));
        EXPECT_TRUE(guiVersionText().startsWith("Qt v5."));
        EXPECT_TRUE(page.browser()->toPlainText().contains("Application features"));
    }
    kvApp::kvApplication& app = kvTest::guiApplication();
    app.getOptions()->setString(translationInstaller::languageOption, "ru", false);
    translationInstaller::installTranslationForApp(app, *qApp);
    {
        aboutWidget page(&window);
        const QString text = page.browser()->toPlainText();
        EXPECT_TRUE(text.contains(QString::fromUtf8("Компоненты и функции этой сборки")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("Возможности программы"))) << text.toStdString();
    }
    app.getOptions()->setString(translationInstaller::languageOption, "en", false);
    translationInstaller::installTranslationForApp(app, *qApp);
}
