#pragma once
// The screenshot check of the GUI tests: a window is shown on a real display
// (CTest reruns the *Screenshot* tests under xvfb-run with the xcb platform),
// grabbed from the screen, checked for its size and for not being blank, and
// saved as a PNG under KV_TEST_ARTEFACTS_DIR for a person to look at. Under
// the offscreen platform there is no screen to grab: the tests skip.
#include "support/waitUntil.h"

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#ifndef KV_TEST_ARTEFACTS_DIR
#define KV_TEST_ARTEFACTS_DIR "test-artefacts"
#endif

#define KV_SKIP_WITHOUT_SCREEN()                                                                            \
    if (QGuiApplication::platformName() == "offscreen")                                                     \
    GTEST_SKIP() << "no screen to grab under the offscreen platform; CTest runs this under xvfb-run"

namespace kvTest {

// Distinct colours of the image, sampled on a grid (enough to tell a drawn
// window from a blank one).
inline int colourCount(const QImage& image, int limit = 64) {
    QSet<QRgb> colours;
    const int stepX = std::max(1, image.width() / 200);
    const int stepY = std::max(1, image.height() / 200);
    for (int y = 0; y < image.height() && colours.size() < limit; y += stepY)
        for (int x = 0; x < image.width() && colours.size() < limit; x += stepX)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Shows the window, grabs it from the screen once it shows at least
// minColours colours, checks its size and saves it as <name>.png.
inline ::testing::AssertionResult checkScreenshot(QWidget& window, const QString& name, int minColours = 5,
                                                   QImage* grabbed = nullptr) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        return ::testing::AssertionFailure() << "window " << name.toStdString() << " not exposed";
    window.raise();
    window.activateWindow();
    QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return ::testing::AssertionFailure() << "no screen";
    QImage image;
    waitUntil(
        [&] {
            window.repaint();
            QCoreApplication::processEvents();
            image = screen->grabWindow(window.winId()).toImage();
            return colourCount(image) >= minColours;
        },
        20);
    QDir().mkpath(KV_TEST_ARTEFACTS_DIR);
    const QString path = QString(KV_TEST_ARTEFACTS_DIR) + "/" + name + ".png";
    if (!image.save(path))
        return ::testing::AssertionFailure() << "cannot save " << path.toStdString();
    if (grabbed)
        *grabbed = image;
    const QSize expected = window.size() * window.devicePixelRatioF();
    if (image.size() != expected)
        return ::testing::AssertionFailure() << name.toStdString() << ": grabbed " << image.width() << "x"
                                             << image.height() << ", window " << expected.width() << "x"
                                             << expected.height();
    const int colours = colourCount(image);
    if (colours < minColours)
        return ::testing::AssertionFailure() << name.toStdString() << " looks blank: " << colours << " colours";
    return ::testing::AssertionSuccess() << path.toStdString();
}

} // namespace kvTest
