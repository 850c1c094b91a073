// Makes a photo-like HEIC stored as phones store large photos, a grid of
// 512 x 512 HEVC tiles, to measure what showing one costs:
//
//   make_heic_grid WIDTH HEIGHT OUT.heic [QUALITY]
//   bench_pictures --one OUT.heic

#include "heicwriter.h"
#include "testphotos.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: make_heic_grid WIDTH HEIGHT OUT.heic [QUALITY]\n");
        return 2;
    }
    const QSize size(arguments[1].toInt(), arguments[2].toInt());
    const int quality = arguments.size() > 4 ? arguments[4].toInt() : 80;
    if (size.isEmpty())
        return 2;
    std::vector<unsigned char> rgb = makePhotoPixels(size, 7);
    const QImage picture(rgb.data(), size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
    const QString error = writeHeicGrid(picture, 512, quality, arguments[3]);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
