// Paints the program's emblem into the PNG icons a desktop looks up,
// OUTDIR/NxN/apps/vistrel.png for each size asked for. Run at build time,
// so that the installed icons are the very drawing the windows carry. The
// emblem is all shapes and gradients: a QImage needs no platform to take it.

#include "buttonfaces.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vistrel_icons OUTDIR SIZE...\n");
        return 2;
    }

    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "vistrel_icons: not a size: %s\n", argv[i]);
            return 2;
        }

        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            QPainter painter(&icon);
            drawEmblem(&painter, QRectF(0, 0, size, size));
        }

        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(folder + QStringLiteral("/vistrel.png"));
        if (!out.mkpath(folder) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "vistrel_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
