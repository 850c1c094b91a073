// Makes a photo-like HEIC stored as phones store large photos, a grid of
// 512 x 512 HEVC tiles (or, with TILE 0, as one HEVC image), to measure what
// showing one costs:
//
//   make_heic_grid WIDTH HEIGHT OUT.heic [QUALITY] [TILE]
//   bench_pictures --one ours OUT.heic

#include "heicwriter.h"
#include "testphotos.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: make_heic_grid WIDTH HEIGHT OUT.heic [QUALITY] [TILE]\n");
        return 2;
    }
    const QSize size(arguments[1].toInt(), arguments[2].toInt());
    const int quality = arguments.size() > 4 ? arguments[4].toInt() : 80;
    const int tile = arguments.size() > 5 ? arguments[5].toInt() : 512;
    if (size.isEmpty())
        return 2;
    std::vector<unsigned char> rgb = makePhotoPixels(size, 7);
    const QImage picture(rgb.data(), size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
    QString error;
    if (tile > 0) {
        error = writeHeicGrid(picture, tile, quality, arguments[3]);
    } else {
        const QByteArray bytes = encodeHeic(picture, quality);
        QFile file(arguments[3]);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            error = QStringLiteral("cannot encode or write %1").arg(arguments[3]);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
