// Renders the GUI's SVG sources to the PNG and JPEG images the program's
// resources hold, at build time:
//
//   svgRender <out> <in.svg> <width> <height> [<out> <in.svg> <width> <height> ...]
//
// Each image is drawn onto a transparent canvas of the given size and saved
// as PNG; an output name ending ".jpg" gets a JPEG on a white canvas (the
// format has no transparency). Exits 1 (naming the image) when a source does
// not parse or an image cannot be written.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <string>

namespace {

bool render(const char* out, const char* in, int width, int height) {
    QSvgRenderer renderer{QString::fromLocal8Bit(in)};
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgRender: %s does not parse\n", in);
        return false;
    }
    const QString target = QString::fromLocal8Bit(out);
    const bool jpeg = target.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    QImage image(width, height, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(jpeg ? Qt::white : Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    constexpr int jpegQuality = 90;
    if (!image.save(target, jpeg ? "JPEG" : "PNG", jpeg ? jpegQuality : -1)) {
        std::fprintf(stderr, "svgRender: cannot write %s\n", out);
        return false;
    }
    return true;
}

bool positive(const char* text, int& value) {
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == std::char_traits<char>::length(text) && value > 0;
    } catch (...) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: svgRender <out.png> <in.svg> <width> <height> ...\n");
        return 2;
    }
    for (int i = 1; i + 3 < argc; i += 4) {
        int width = 0;
        int height = 0;
        if (!positive(argv[i + 2], width) || !positive(argv[i + 3], height)) {
            std::fprintf(stderr, "svgRender: bad size for %s\n", argv[i]);
            return 2;
        }
        if (!render(argv[i], argv[i + 1], width, height))
            return 1;
    }
    return 0;
}
