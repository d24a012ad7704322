#include "gui/guiUtils/disabledPixmap.h"

#include <QImage>

QPixmap makeDisabledPixmap(const QPixmap& image) {
    if (image.isNull())
        return {};
    QImage pixels = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = line[x];
            const int grey = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            line[x] = qRgba(grey, grey, grey, qAlpha(p) / 3);
        }
    }
    return QPixmap::fromImage(pixels);
}
