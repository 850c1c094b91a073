// Writes the hostile files the fuzz seeds keep, one of each kind of work a
// file can claim beyond its bytes, into fuzz/corpus/TARGET of a folder:
//
//   hostile_seeds fuzz/corpus
//
// The files are small versions of the cases bench_hostile measures: JPEG
// headers and scans that outrun their data, metafiles whose records cost
// far more to draw than their size, and a bitmap a metafile claims at 64
// million pixels.

#include "hostilejpeg.h"
#include "hostilemetafiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

bool write(const QString &folder, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + u'/' + QLatin1String(name));
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    std::printf("%s %s/%s (%lld bytes)\n", ok ? "wrote" : "COULD NOT WRITE", qPrintable(folder), name,
                qlonglong(bytes.size()));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostile_seeds FOLDER (fuzz/corpus)\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString jpeg = root + QStringLiteral("/jpeg"), emf = root + QStringLiteral("/emf");
    const QString wmf = root + QStringLiteral("/wmf");
    bool ok = true;
    ok &= write(jpeg, "arithmetic-header-claiming-65500x65500.jpg", arithmeticHeaderClaiming(QSize(65500, 65500), 1));
    ok &= write(jpeg, "arithmetic-cmyk-header-claiming-20000x20000-then-its-end.jpg",
                arithmeticHeaderClaiming(QSize(20000, 20000), 4) + QByteArray("\xff\xd9", 2));
    ok &= write(jpeg, "arithmetic-499-scans-without-data-8000x8000.jpg", arithmeticScansWithoutData(QSize(8000, 8000), 499));
    ok &= write(jpeg, "refinement-499-scans-of-end-of-band-runs-2000x1500.jpg",
                refinementScansOfEndOfBandRuns(QSize(2000, 1500), 499));
    ok &= write(jpeg, "first-scan-of-end-of-band-runs-21000x21000.jpg", firstScanOfEndOfBandRuns(QSize(21000, 21000)));
    ok &= write(emf, "polygon-of-2000-scattered-points.emf", hostile::scatteredPolygon(2000, true));
    ok &= write(emf, "hatched-full-frame-ellipses-1000.emf", hostile::hatchedEllipses(1000));
    ok &= write(emf, "ellipses-with-a-pen-three-pictures-wide-200.emf", hostile::ellipsesWithAHugePen(200));
    ok &= write(emf, "clip-path-of-300-xored-ellipses.emf", hostile::clipPathOfXoredEllipses(300));
    ok &= write(emf, "zigzags-with-a-pen-a-ninth-of-the-picture-wide-2.emf", hostile::zigzagsWithAWidePen(2));
    ok &= write(emf, "emfplus-path-of-1000-points-filled-40-times.emf", hostile::emfPlusPathFilledAgain(1000, 40));
    ok &= write(emf, "stretchdibits-of-an-empty-8000x8000-rle-bitmap.emf", hostile::stretchedEmptyRleBitmap());
    ok &= write(wmf, "hatched-full-frame-ellipses-1000.wmf", hostile::hatchedEllipsesWmf(1000));
    return ok ? 0 : 1;
}
