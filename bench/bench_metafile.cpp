// Loading and drawing every metafile of the shared corpus that must show,
// into a 1920 x 1080 screen at the size the placement rule gives it. The
// goal is a median under 20 ms and a 95th percentile under 100 ms.
//
// Usage: bench_metafile [corpus folder] [runs]   (default: ../shared/corpus
// from the current directory, 3 runs; each file's best run counts)

#include "metafile/metafilepicture.h"
#include "placement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One metafile's best time over the runs, with its path relative to the corpus folder.
struct Timing
{
    double ms;
    QString path;
};

// Nearest-rank percentile of timings already sorted by ms, rounding the index: with 20 timings,
// 0.95 gives 0.95 × 19 + 0.5 = 18.55, so index 18; an empty list gives 0.
double percentile(const std::vector<Timing> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    return sorted[size_t(fraction * double(sorted.size() - 1) + 0.5)].ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen only when no platform is set, so one given in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("../shared/corpus");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QFile inventory(corpus + QStringLiteral("/INVENTORY.tsv"));
    if (!inventory.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "no INVENTORY.tsv in %s\n", qPrintable(corpus));
        return 1;
    }
    QStringList files;
    // Skips the header line of the inventory.
    inventory.readLine();
    while (!inventory.atEnd()) {
        const QList<QByteArray> fields = inventory.readLine().split('\t');
        // Column 0 holds the path under the corpus, column 3 the kind and column 4 the verdict;
        // lines with fewer than five fields are skipped.
        if (fields.size() >= 5 && fields[3] == "metafile" && fields[4] == "SHOW")
            files.append(corpus + QLatin1Char('/') + QString::fromUtf8(fields[0]));
    }

    const QSize screenSize(1920, 1080);
    QImage screen(screenSize, QImage::Format_RGB32);
    std::vector<Timing> timings;
    for (const QString &path : files) {
        // 1e9 stands for no successful run: if the first run fails to open or load, the file is
        // left out at the check below, while a later failure keeps the best so far.
        double best = 1e9;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            // Timed from opening the file, so each run counts reading, parsing, placing and
            // drawing.
            timer.start();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                break;
            const LoadResult loaded = loadMetafile(file.readAll());
            if (!loaded.ok())
                break;
            const QSize natural = loaded.picture->naturalSize();
            const QRect placed = placePicture(natural, screenSize);
            QPainter painter(&screen);
            drawPrepared(*loaded.picture, painter, placed);
            painter.end();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        if (best < 1e9)
            timings.push_back({best, path.mid(corpus.size() + 1)});
    }

    // Ascending order, which both the percentiles and the list of the slowest rely on.
    std::sort(timings.begin(), timings.end(), [](const Timing &a, const Timing &b) { return a.ms < b.ms; });
    std::printf("slowest:\n");
    // The last ten timings, or all of them when there are ten or fewer.
    for (size_t i = timings.size() > 10 ? timings.size() - 10 : 0; i < timings.size(); ++i)
        std::printf("  %8.1f ms  %s\n", timings[i].ms, qPrintable(timings[i].path));
    std::printf("metafiles %zu  median %.1f ms (goal < 20)  p95 %.1f ms (goal < 100)\n", timings.size(),
                percentile(timings, 0.5), percentile(timings, 0.95));
    return 0;
}
