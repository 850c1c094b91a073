// Hostile files against the program's own windows (offscreen), each case in
// fresh processes, as a user meets them: alone in a folder, and after a
// tiny photo. For each: how long until the window exists and until the
// picture or the bad-file message is on it, the processor time the whole
// process spent (all threads, the start included), its peak memory above
// the program showing the tiny photo, and the time from Bye, pressed just
// after the tick that asks for the file, to the end of the process.
// Goals: the window within a second, at most 1.5 s of processor time, at
// most +45 MiB (+100 MiB for a progressive JPEG up to 24 MP), Bye within
// half a second.
//
// Usage:
//   bench_hostile                   every case
//   bench_hostile NAME...           the cases whose names contain a NAME
//   bench_hostile --child MODE DIR  one run: MODE alone, after or bye

#include "hostilejpeg.h"
#include "hostilemetafiles.h"
#include "mountedroots.h"
#include "picturesupply.h"
#include "presentation.h"
#include "programwindows.h"
#include "slideshow.h"
#include "testimages.h"
#include "timing.h"
#include "writefile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

const QSize Screen(1920, 1080);

qint64 monotonicNs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The processor time of the whole process so far, all threads.
double processCpuSeconds()
{
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// --- The files --------------------------------------------------------------------

// A photo-like gradient of size as a JPEG file's bytes.
QByteArray photoJpeg(QSize size, bool progressive)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff));
    return ::jpegOf(image, progressive);
}

QByteArray withoutEnd(QByteArray jpeg)
{
    if (jpeg.endsWith("\xff\xd9"))
        jpeg.chop(2);
    return jpeg;
}

// The header of a real stream, claiming side x side, with no data.
QByteArray headerClaiming(bool progressive, int side)
{
    QByteArray jpeg = photoJpeg({64, 48}, progressive);
    const qsizetype sof = jpeg.indexOf(progressive ? "\xff\xc2" : "\xff\xc0");
    qToBigEndian<quint16>(quint16(side), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(side), jpeg.data() + sof + 7);
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    return jpeg.first(sos + 2 + qFromBigEndian<quint16>(jpeg.constData() + sos + 2));
}

// A progressive JPEG whose last scan comes again and again, up to just
// under the cap of 500 scans.
QByteArray progressiveWithRepeatedScans(QSize size)
{
    QByteArray jpeg = photoJpeg(size, true);
    const qsizetype lastScan = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    int scans = 0;
    for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2))
        ++scans;
    jpeg.insert(end, jpeg.mid(lastScan, end - lastScan).repeated(499 - scans));
    return jpeg;
}

// A BMP file of a header, whose pixels are rows, one after the other, from
// the given ones in turn.
QByteArray bmpFile(int width, int height, int bitCount, quint32 compression, int colours)
{
    const QByteArray info = hostile::bitmapInfo(width, height, bitCount, compression, colours);
    QByteArray file("BM", 2);
    appendLe32(file, 0);
    appendLe32(file, 0);
    appendLe32(file, quint32(14 + info.size()));
    return file + info;
}

// 17320 x 17320 in RLE8, in a kilobyte: a white run, then moves up to the top.
QByteArray rleClaimingHugeSize()
{
    QByteArray out = bmpFile(17320, 17320, 8, 1, 2);
    out += QByteArray("\xff\x01", 2);
    for (int i = 0; i < 17320 / 255; ++i)
        out += QByteArray("\x00\x02\x00\xff", 4);
    return out + QByteArray("\x00\x01", 2);
}

// One polygon of 209 points near the ends of the 32-bit range.
QByteArray emfPolygonOfAbsurdExtent()
{
    QByteArray body;
    for (const qint32 v : {INT_MIN, INT_MIN, INT_MAX, INT_MAX})
        appendLe32(body, quint32(v));
    appendLe32(body, 1);
    appendLe32(body, 209);
    appendLe32(body, 209);
    for (int i = 0; i < 209; ++i) {
        const qint32 far = 2147483000 - (i * 7919) % 100000;
        appendLe32(body, quint32(i % 2 ? far : -far));
        appendLe32(body, quint32(i % 3 ? -far : far));
    }
    return EmfBuilder().add(39, {0, 0x00ff0000}).add(37, {0}).addRaw(8, body).finish();
}

// A clip region whose rectangles lie near INT_MIN.
QByteArray emfClipNearIntMin()
{
    QByteArray region;
    for (const quint32 v : {32u, 1u, 2u, 32u})
        appendLe32(region, v);
    for (const qint32 v : {INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 10})
        appendLe32(region, quint32(v));
    for (const qint32 v : {INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 10, INT_MIN + 5, 0, INT_MAX, 5})
        appendLe32(region, quint32(v));
    QByteArray body;
    appendLe32(body, quint32(region.size()));
    appendLe32(body, 5); // RGN_COPY
    body += region;
    return EmfBuilder().addRaw(75, body).add(27, {10, 10}).add(54, {900, 900}).finish();
}

// A file of header then rows, each of count rows[i % rows.size()].
bool writeRows(const QString &path, const QByteArray &header, const QList<QByteArray> &rows, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    for (int i = 0; i < count; ++i)
        if (file.write(rows[i % rows.size()]) != rows[i % rows.size()].size())
            return false;
    return true;
}

struct Case
{
    const char *name;
    const char *file;
    std::function<bool(const QString &path)> make;
    // Above the program showing a tiny photo: 45 MiB, or for a progressive
    // JPEG up to 24 MP, 100 MiB.
    double allowanceMib = 45;
};

std::vector<Case> cases()
{
    const QSize twoMp(2000, 1500), twentyFourMp(6000, 4000);
    const QSize huge(65500, 65500);
    return {
        // Where the data ends: a tail of zeros, a header alone, a marker.
        {"2000x1500 JPEG + 45 GiB tail of zeros", "tail.jpg",
         [=](const QString &p) { return writeFile(p, withoutEnd(photoJpeg(twoMp, false)), qint64(45) << 30); }},
        {"progressive 2000x1500 + 45 GiB tail", "ptail.jpg",
         [=](const QString &p) { return writeFile(p, withoutEnd(photoJpeg(twoMp, true)), qint64(45) << 30); }, 100},
        {"progressive 6000x4000 + 45 GiB tail", "ptail24.jpg",
         [=](const QString &p) { return writeFile(p, withoutEnd(photoJpeg(twentyFourMp, true)), qint64(45) << 30); }, 100},
        {"JPEG header claiming 65000x65000", "claim.jpg", [](const QString &p) { return writeFile(p, headerClaiming(false, 65000)); }},
        {"progressive header claiming 17000x17000", "pclaim.jpg", [](const QString &p) { return writeFile(p, headerClaiming(true, 17000)); }},
        {"arithmetic header claiming 65500x65500", "arith.jpg",
         [=](const QString &p) { return writeFile(p, arithmeticHeaderClaiming(huge, 1)); }},
        {"arithmetic CMYK 20000x20000, then its end", "arith4.jpg",
         [](const QString &p) { return writeFile(p, arithmeticHeaderClaiming(QSize(20000, 20000), 4) + QByteArray("\xff\xd9", 2)); }},
        // Scans that walk every block, and buffers a few bytes reach.
        {"progressive 2000x1500, 499 scans", "scans.jpg", [=](const QString &p) { return writeFile(p, progressiveWithRepeatedScans(twoMp)); }, 100},
        {"499 arithmetic scans, no data, 8000x8000", "ascans.jpg",
         [](const QString &p) { return writeFile(p, arithmeticScansWithoutData(QSize(8000, 8000), 499)); }},
        {"499 refinement scans of EOB runs 2000x1500", "refine.jpg",
         [=](const QString &p) { return writeFile(p, refinementScansOfEndOfBandRuns(twoMp, 499)); }},
        {"499 refinement scans of EOB runs 4000x4000", "refine4k.jpg",
         [](const QString &p) { return writeFile(p, refinementScansOfEndOfBandRuns(QSize(4000, 4000), 499)); }},
        {"first scan of EOB runs, 12000x8000", "eob.jpg", [](const QString &p) { return writeFile(p, firstScanOfEndOfBandRuns(QSize(12000, 8000))); }},
        {"first scan of EOB runs, 21000x21000", "eob21k.jpg", [](const QString &p) { return writeFile(p, firstScanOfEndOfBandRuns(QSize(21000, 21000))); }},
        {"two-bit blocks, grey 65000x65000 (16.5 MB)", "twobit.jpg",
         [](const QString &p) {
             const QSize size(65000, 65000);
             return writeFile(p, twoBitBlocksHeader(size, 1) + QByteArray(twoBitBlocksDataBytes(size, 1), '\0') + QByteArray("\xff\xd9", 2));
         }},
        {"two-bit blocks, CMYK 65500x65500 (67 MB sparse)", "twobit4.jpg",
         [=](const QString &p) {
             const QByteArray start = twoBitBlocksHeader(huge, 4);
             return writeFile(p, start, start.size() + twoBitBlocksDataBytes(huge, 4));
         }},
        // Bitmaps.
        {"RLE8 BMP of 1 KB claiming 17320x17320", "rle.bmp", [](const QString &p) { return writeFile(p, rleClaimingHugeSize()); }},
        {"broken BMP of 1.2 GB (sparse)", "broken.bmp", [](const QString &p) { return writeFile(p, "BM", qint64(1200) << 20); }},
        {"300 MP 8-bit BMP of zeros (sparse)", "zeros.bmp",
         [](const QString &p) { return writeFile(p, bmpFile(20000, 15000, 8, 0, 2), 1078 + qint64(20000) * 15000); }},
        {"300 MP 1-bit BMP of alternating rows", "rows.bmp",
         [](const QString &p) {
             const qint64 stride = (20000 + 31) / 32 * 4;
             return writeRows(p, bmpFile(20000, 15000, 1, 0, 2), {QByteArray(stride, '\0'), QByteArray(stride, '\xff')}, 15000);
         }},
        // Metafiles: far coordinates, drawing that costs, bitmaps.
        {"EMF, 209 points near +-2^31", "far.emf", [](const QString &p) { return writeFile(p, emfPolygonOfAbsurdExtent()); }},
        {"EMF, a clip region near INT_MIN", "clip.emf", [](const QString &p) { return writeFile(p, emfClipNearIntMin()); }},
        {"EMF, 2,000 scattered points (8 KB)", "poly.emf", [](const QString &p) { return writeFile(p, hostile::scatteredPolygon(2000, true)); }},
        {"EMF, 20,000 scattered points", "poly20k.emf", [](const QString &p) { return writeFile(p, hostile::scatteredPolygon(20000, false)); }},
        {"EMF, 1,000 hatched full-frame ellipses", "hatch.emf", [](const QString &p) { return writeFile(p, hostile::hatchedEllipses(1000)); }},
        {"WMF, 1,000 hatched full-frame ellipses", "hatch.wmf", [](const QString &p) { return writeFile(p, hostile::hatchedEllipsesWmf(1000)); }},
        {"EMF, 2,000 ellipses, pen 3 pictures wide", "pen.emf", [](const QString &p) { return writeFile(p, hostile::ellipsesWithAHugePen(2000)); }},
        {"EMF, 300 ellipses XOR-ed into the clip", "xor.emf", [](const QString &p) { return writeFile(p, hostile::clipPathOfXoredEllipses(300)); }},
        {"EMF, 10 zigzags of 199 points, pen a ninth wide", "zigzag.emf", [](const QString &p) { return writeFile(p, hostile::zigzagsWithAWidePen(10)); }},
        {"EMF, 4 M SetPixelV (80 MB)", "pixels.emf", [](const QString &p) { return writeFile(p, hostile::singlePixels(4'000'000)); }},
        {"EMF+, 500,000-point path filled 40 times", "plus.emf", [](const QString &p) { return writeFile(p, hostile::emfPlusPathFilledAgain(500'000, 40)); }},
        {"EMF, StretchDIBits of an empty 8000x8000 RLE", "rle.emf", [](const QString &p) { return writeFile(p, hostile::stretchedEmptyRleBitmap()); }},
        {"EMF, AlphaBlend of 8000x8000 (256 MB sparse)", "alpha.emf",
         [](const QString &p) {
             qint64 size = 0;
             const QByteArray start = hostile::alphaBlendOfHugeBitmap(&size);
             return writeFile(p, start, size);
         }},
    };
}

// --- One run in a fresh process ---------------------------------------------------

// The program's windows on DIR, as main() makes them, offscreen.
//   alone: the start; the window's time, then the picture's (or the
//   message's), then, once the process is idle, its processor time and
//   peak memory.
//   after: the folder starts with a tiny photo; once it shows, a tick to
//   the file; then the same figures.
//   bye: the same start, then Bye just after the tick to the file.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = app.arguments().value(2);
    const QString dir = app.arguments().value(3);
    const qint64 started = monotonicNs();
    PictureSupply pictures(Screen, 1.0);
    Slideshow show(pictures, 1);
    Presentation presentation(show, pictures);
    ProgramWindows windows(show, presentation);
    windows.setProgramEnd([] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
    windows.start({QStringLiteral("/d:") + dir, QStringLiteral("/i:120")}, dir, false, mountedRoots());
    QCoreApplication::processEvents();
    const double windowMs = double(monotonicNs() - started) / 1e6;

    // Until the picture or its failure has arrived and been painted, and
    // the worker has nothing left to do (its processor time stands still).
    const auto settle = [&] {
        QElapsedTimer limit;
        limit.start();
        // Waits for events as the program's loop does, woken now and then.
        QTimer wake;
        wake.start(20);
        while (show.awaitingPicture() && limit.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        windows.mainWindow.grab();
        double last = processCpuSeconds();
        for (int quiet = 0; quiet < 4 && limit.elapsed() < 20'000;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
            const double now = processCpuSeconds();
            quiet = now - last < 0.002 ? quiet + 1 : 0;
            last = now;
        }
    };
    settle();
    const double shownMs = double(monotonicNs() - started) / 1e6;
    if (mode == QLatin1String("after") || mode == QLatin1String("bye")) {
        show.TimerShowTimer(); // to the file, after the tiny photo
        if (mode == QLatin1String("bye")) {
            std::printf("bye-ns %lld\n", qlonglong(monotonicNs()));
            std::fflush(stdout);
            windows.mainWindow.close();
            return 3; // not reached: Bye ends the process
        }
        settle();
    }
    const QString shown =
        presentation.mainMessage().isEmpty() ? QStringLiteral("picture") : presentation.mainMessage();
    std::printf("window-ms %.1f\nshown-ms %.1f\ncpu-s %.3f\npeak-kib %lld\nshown %s\n", windowMs, shownMs,
                processCpuSeconds(), qlonglong(peakResidentKib()), qPrintable(shown));
    std::fflush(nullptr);
    std::_Exit(0);
}

struct ChildResult
{
    double windowMs = -1;
    double shownMs = -1;
    double cpuS = -1;
    qint64 peakKib = -1;
    QString shown;
    double byeMs = -1;
};

ChildResult child(const QString &mode, const QString &dir)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dir});
    process.waitForFinished(-1);
    const qint64 ended = monotonicNs();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const auto field = [&](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1 (.*)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(out).captured(1);
    };
    ChildResult result;
    const auto number = [&](const char *name, double fallback) {
        const QString text = field(name);
        return text.isEmpty() ? fallback : text.toDouble();
    };
    result.windowMs = number("window-ms", -1);
    result.shownMs = number("shown-ms", -1);
    result.cpuS = number("cpu-s", -1);
    result.peakKib = qint64(number("peak-kib", -1));
    result.shown = field("shown");
    if (!field("bye-ns").isEmpty())
        result.byeMs = double(ended - field("bye-ns").toLongLong()) / 1e6;
    return result;
}

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && QByteArrayView(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    QTemporaryDir root;
    const QByteArray tiny = photoJpeg({64, 48}, false);

    // The program showing the tiny photo: what the peaks are measured from.
    const QString tinyDir = root.filePath(QStringLiteral("tiny"));
    QDir().mkpath(tinyDir);
    writeFile(tinyDir + QStringLiteral("/a-tiny.jpg"), tiny);
    const ChildResult base = child(QStringLiteral("alone"), tinyDir);
    std::printf("the program showing a tiny photo: peak %s MiB, %.2f s of processor time\n\n", qPrintable(mib(base.peakKib)),
                base.cpuS);
    std::printf("%-46s %8s %8s %8s %8s %9s %8s  %s\n", "case", "window", "shown", "cpu s", "cpu s", "peak", "Bye ms",
                "shows");
    std::printf("%-46s %8s %8s %8s %8s %9s %8s\n", "", "ms", "ms", "alone", "after", "+MiB", "at tick");

    bool allMet = true;
    int index = 0;
    for (const Case &hostile : cases()) {
        const QString name = QLatin1String(hostile.name);
        if (!wanted.isEmpty() && std::none_of(wanted.begin(), wanted.end(), [&](const QString &w) { return name.contains(w); }))
            continue;
        const QString alone = root.filePath(QStringLiteral("alone%1").arg(index));
        const QString after = root.filePath(QStringLiteral("after%1").arg(index++));
        QDir().mkpath(alone);
        QDir().mkpath(after);
        if (!hostile.make(alone + u'/' + QLatin1String(hostile.file))
            || !hostile.make(after + QStringLiteral("/z-") + QLatin1String(hostile.file))
            || !writeFile(after + QStringLiteral("/a-tiny.jpg"), tiny)) {
            std::printf("%-46s could not be made\n", hostile.name);
            continue;
        }
        const ChildResult first = child(QStringLiteral("alone"), alone);
        const ChildResult second = child(QStringLiteral("after"), after);
        const ChildResult bye = child(QStringLiteral("bye"), after);
        const qint64 peak = std::max(first.peakKib, second.peakKib) - base.peakKib;
        std::printf("%-46s %8.0f %8.0f %8.2f %8.2f %9s %8.1f  %s\n", hostile.name, first.windowMs, first.shownMs,
                    first.cpuS, second.cpuS, qPrintable(mib(peak)), bye.byeMs, qPrintable(first.shown.left(24)));
        std::fflush(stdout);
        QDir(alone).removeRecursively();
        QDir(after).removeRecursively();
        allMet = allMet && first.windowMs >= 0 && first.windowMs < 1000 && first.cpuS >= 0 && first.cpuS <= 1.5
                 && second.cpuS >= 0 && second.cpuS <= 1.5 && peak <= hostile.allowanceMib * 1024 && bye.byeMs >= 0
                 && bye.byeMs < 500;
    }
    std::printf("\ngoals (window under 1 s, at most 1.5 s of processor time, +45 MiB or +100 MiB for a progressive"
                " JPEG, Bye under 0.5 s): %s\n",
                allMet ? "met" : "NOT met");
    return 0;
}
