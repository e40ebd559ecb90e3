// Build tool: renders the scalable program icon into a square PNG.
//   kivo_iconrender <icon.svg> <out.png> <size>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("Aufruf: kivo_iconrender <icon.svg> <ausgabe.png> <größe>\n", stderr);
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // toInt accepts the number only when the whole argument is one: "64px" leaves ok false, and so
    // does a value too large for an int.
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    if (!ok || size <= 0 || size > 4096) {
        std::fprintf(stderr, "Ungültige Größe: %s\n", argv[3]);
        return 2;
    }

    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "SVG-Datei nicht lesbar: %s\n", argv[1]);
        return 1;
    }
    // The pixels of a new QImage are uninitialised, so without the fill below the parts the
    // drawing leaves open would hold random data.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before image.save, so the drawing is finished when the
        // pixels are written.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "PNG-Datei nicht schreibbar: %s\n", argv[2]);
        return 1;
    }
    return 0;
}
