// Hostile files against the program's own windows (offscreen): for each
// case, the time until its picture or the bad-file message is on the
// panel, the time a tick to it keeps the window waiting when it was being
// loaded ahead, the process's peak memory above the empty program, and the
// time from Bye, while the file is being loaded ahead, to the end of the
// process. Goals: under a second to the picture or message (a complete
// stream of a truly huge picture takes the time its data needs), at most
// 45 MiB above the empty program (a progressive JPEG 3 bytes a pixel + 40 MiB
// for its coefficients), and under half a second from Bye to exit.
//
// Every case runs in a fresh process, so that each peak is its own.
//
// Usage:
//   bench_hostile                     every case
//   bench_hostile --child MODE DIR    one run: MODE first, next or bye

#include "metafilebuilder.h"
#include "mountedroots.h"
#include "picturesupply.h"
#include "programwindows.h"
#include "slideshow.h"
#include "testimages.h"
#include "timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <climits>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

namespace {

const QSize Screen(1920, 1080);

qint64 monotonicNs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// --- The files --------------------------------------------------------------------

// A photo-like gradient of size as a JPEG file's bytes.
QByteArray jpegOf(QSize size, bool progressive)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff));
    return ::jpegOf(image, progressive);
}

QByteArray segment(quint8 marker, const QByteArray &payload)
{
    QByteArray out("\xff", 1);
    out.append(char(marker));
    char length[2];
    qToBigEndian<quint16>(quint16(payload.size() + 2), length);
    return out + QByteArray(length, 2) + payload;
}

// A grey baseline JPEG whose Huffman tables have one code of one bit for
// "no change" and "end of block": every 8 x 8 block costs two bits, so a
// picture of 65000 x 65000 is a complete, valid stream of 16.5 MB (all of it
// zeros). With dataBytes 0 the stream stops after its header.
QByteArray flatGreyJpeg(int width, int height, bool withData)
{
    QByteArray out("\xff\xd8", 2);
    out += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame(1, '\x08');
    char size[4];
    qToBigEndian<quint16>(quint16(height), size);
    qToBigEndian<quint16>(quint16(width), size + 2);
    frame += QByteArray(size, 4) + QByteArray("\x01\x01\x11\x00", 4);
    out += segment(0xc0, frame);
    const QByteArray oneCodeOfOneBit = QByteArray("\x01", 1) + QByteArray(15, '\0') + QByteArray(1, '\0');
    out += segment(0xc4, QByteArray(1, '\x00') + oneCodeOfOneBit);
    out += segment(0xc4, QByteArray(1, '\x10') + oneCodeOfOneBit);
    out += segment(0xda, QByteArray("\x01\x01\x00\x00\x3f\x00", 6));
    if (withData) {
        const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
        out += QByteArray((blocks * 2 + 7) / 8, '\0');
        out += QByteArray("\xff\xd9", 2);
    }
    return out;
}

QByteArray bmpHeader(int width, int height, int bitCount, quint32 compression, int colours)
{
    QByteArray info;
    for (const quint32 v : {40u, quint32(width), quint32(height)})
        appendLe32(info, v);
    appendLe16(info, 1);
    appendLe16(info, quint16(bitCount));
    for (const quint32 v : {compression, 0u, 2835u, 2835u, quint32(colours), 0u})
        appendLe32(info, v);
    for (int i = 0; i < colours; ++i)
        appendLe32(info, i ? 0xffffffu : 0u);
    QByteArray file("BM", 2);
    appendLe32(file, 0);
    appendLe32(file, 0);
    appendLe32(file, quint32(14 + info.size()));
    return file + info;
}

// 17320 x 17320 in RLE8, in a kilobyte: a white run, then moves up to the top.
QByteArray rleClaimingHugeSize()
{
    QByteArray out = bmpHeader(17320, 17320, 8, 1, 2);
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

struct Case
{
    const char *name;
    const char *file;
    std::function<bool(const QString &path)> make;
    bool dataBound; // a complete stream whose time is its data's
    // Above the empty program: 45 MiB, or for a progressive JPEG its
    // coefficients too, 3 bytes a pixel + 40 MiB.
    double allowanceMib = 45;
};

double progressiveAllowanceMib(QSize size)
{
    return 3.0 * size.width() * size.height() / (1 << 20) + 40;
}

// Writes start, then makes the file size bytes long: the rest is a hole
// that costs no disk and reads as zeros.
bool writeSparse(const QString &path, const QByteArray &start, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size() && file.resize(size);
}

bool write(const QString &path, const QByteArray &bytes)
{
    return writeSparse(path, bytes, bytes.size());
}

QByteArray withoutEnd(QByteArray jpeg)
{
    if (jpeg.endsWith("\xff\xd9"))
        jpeg.chop(2);
    return jpeg;
}

// The header of a progressive JPEG, claiming side x side, with no data.
QByteArray progressiveHeaderClaiming(int side)
{
    QByteArray jpeg = jpegOf({64, 48}, true);
    const qsizetype sof = jpeg.indexOf("\xff\xc2");
    qToBigEndian<quint16>(quint16(side), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(side), jpeg.data() + sof + 7);
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    return jpeg.first(sos + 2 + qFromBigEndian<quint16>(jpeg.constData() + sos + 2));
}

// A progressive JPEG whose last scan comes again and again, up to just under
// the decoder's cap of 500 scans: each repeat is a pass over the picture.
QByteArray progressiveWithRepeatedScans(QSize size)
{
    QByteArray jpeg = jpegOf(size, true);
    const qsizetype lastScan = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    int scans = 0;
    for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2))
        ++scans;
    jpeg.insert(end, jpeg.mid(lastScan, end - lastScan).repeated(499 - scans));
    return jpeg;
}

std::vector<Case> cases()
{
    return {
        {"2000x1500 JPEG + 3 GiB sparse tail", "tail3.jpg",
         [](const QString &p) { return writeSparse(p, withoutEnd(jpegOf({2000, 1500}, false)), qint64(3) << 30); }, false},
        {"2000x1500 JPEG + 45 GiB sparse tail", "tail45.jpg",
         [](const QString &p) { return writeSparse(p, withoutEnd(jpegOf({2000, 1500}, false)), qint64(45) << 30); }, false},
        {"progressive 2000x1500 + 45 GiB tail", "ptail45.jpg",
         [](const QString &p) { return writeSparse(p, withoutEnd(jpegOf({2000, 1500}, true)), qint64(45) << 30); }, false,
         progressiveAllowanceMib({2000, 1500})},
        {"progressive 6000x4000 + 45 GiB tail", "ptail45-24mp.jpg",
         [](const QString &p) { return writeSparse(p, withoutEnd(jpegOf({6000, 4000}, true)), qint64(45) << 30); }, false,
         progressiveAllowanceMib({6000, 4000})},
        {"progressive 2000x1500, 499 scans", "scans.jpg",
         [](const QString &p) { return write(p, progressiveWithRepeatedScans({2000, 1500})); }, false,
         progressiveAllowanceMib({2000, 1500})},
        {"EMF polygon near +-2^31 (1.8 KB)", "polygon.emf", [](const QString &p) { return write(p, emfPolygonOfAbsurdExtent()); }, false},
        {"EMF clip region near INT_MIN", "clip.emf", [](const QString &p) { return write(p, emfClipNearIntMin()); }, false},
        {"JPEG header claiming 65000x65000", "claim.jpg", [](const QString &p) { return write(p, flatGreyJpeg(65000, 65000, false)); }, false},
        {"progressive header claiming 17000x17000", "pclaim.jpg",
         [](const QString &p) { return write(p, progressiveHeaderClaiming(17000)); }, false,
         progressiveAllowanceMib({17000, 17000})},
        {"65000x65000 JPEG cut by a marker (0.5 KB)", "marker.jpg",
         [](const QString &p) {
             return write(p, flatGreyJpeg(65000, 65000, false) + QByteArray(300, '\0') + QByteArray("\xff\xfe\x00\x02", 4)
                                 + QByteArray(100, '\x55') + QByteArray("\xff\xd9", 2));
         }, false},
        {"complete 65000x65000 JPEG (16.5 MB)", "huge.jpg", [](const QString &p) { return write(p, flatGreyJpeg(65000, 65000, true)); }, true},
        {"1 KB RLE8 BMP claiming 17320x17320", "rle.bmp", [](const QString &p) { return write(p, rleClaimingHugeSize()); }, false},
        {"broken 1.2 GB BMP (sparse)", "broken.bmp", [](const QString &p) { return writeSparse(p, "BM", qint64(1200) << 20); }, false},
        {"300 MP 8-bit BMP of zeros (sparse)", "zeros.bmp",
         [](const QString &p) { return writeSparse(p, bmpHeader(20000, 15000, 8, 0, 2), 1078 + qint64(20000) * 15000); }, false},
    };
}

// --- One run in a fresh process ---------------------------------------------------

// The program's windows on DIR, as main() makes them, offscreen. first: the
// time of the start-up (scan, first load, first painting); next: the folder
// starts with a small photo and the hostile file is loaded ahead, then Next
// shows it at once (the window waits for the worker); bye: the same, but
// the main window is closed while the worker loads the file.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = app.arguments().value(2);
    const QString dir = app.arguments().value(3);
    PictureSupply pictures(Screen, 1.0);
    Slideshow show(pictures);
    ProgramWindows windows(show);

    // What the screen shows, painted now: a metafile is drawn at its first
    // painting.
    const auto paint = [&] { windows.mainWindow.grab(); };
    QElapsedTimer timer;
    timer.start();
    windows.start({QStringLiteral("/d:") + dir}, dir, false, mountedRoots());
    paint();
    const double startMs = double(timer.nsecsElapsed()) / 1e6;
    QString shown = show.mainMessage().isEmpty() ? QStringLiteral("picture") : show.mainMessage();

    if (mode == QLatin1String("first")) {
        std::printf("ms %.1f\nshown %s\npeak-kib %lld\n", startMs, qPrintable(shown), qlonglong(peakResidentKib()));
        return 0;
    }
    if (mode == QLatin1String("next")) {
        paint();
        timer.restart();
        show.Next();
        paint();
        const double nextMs = double(timer.nsecsElapsed()) / 1e6;
        shown = show.mainMessage().isEmpty() ? QStringLiteral("picture") : show.mainMessage();
        std::printf("ms %.1f\nshown %s\npeak-kib %lld\n", nextMs, qPrintable(shown), qlonglong(peakResidentKib()));
        return 0;
    }
    // bye: a moment for the worker to get going, then Bye as the button does it.
    QTimer::singleShot(30, &app, [&] {
        std::printf("bye-ns %lld\n", qlonglong(monotonicNs()));
        std::fflush(stdout);
        windows.mainWindow.close();
    });
    return app.exec();
}

struct ChildResult
{
    double ms = -1;
    QString shown;
    qint64 peakKib = -1;
    double exitMs = -1;
};

ChildResult child(const QString &mode, const QString &dir)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dir});
    process.waitForFinished(-1);
    const qint64 ended = monotonicNs();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    ChildResult result;
    const auto field = [&](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1 (.*)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(out).captured(1);
    };
    if (!field("ms").isEmpty())
        result.ms = field("ms").toDouble();
    result.shown = field("shown");
    if (!field("peak-kib").isEmpty())
        result.peakKib = field("peak-kib").toLongLong();
    if (!field("bye-ns").isEmpty())
        result.exitMs = double(ended - field("bye-ns").toLongLong()) / 1e6;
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
    QTemporaryDir root;
    const QByteArray small = jpegOf({640, 480}, false);

    QDir(root.path()).mkdir(QStringLiteral("empty"));
    const ChildResult empty = child(QStringLiteral("first"), root.filePath(QStringLiteral("empty")));
    std::printf("empty program: peak %s MiB\n\n", qPrintable(mib(empty.peakKib)));
    std::printf("%-38s %10s %10s %12s %10s  %s\n", "case", "first ms", "next ms", "peak +MiB", "bye ms", "shows");

    bool allMet = true;
    int index = 0;
    for (const Case &hostile : cases()) {
        // Alone in a folder (the first showing), and after a small photo (loaded ahead).
        const QString alone = root.filePath(QStringLiteral("alone%1").arg(index));
        const QString ahead = root.filePath(QStringLiteral("ahead%1").arg(index++));
        QDir(root.path()).mkdir(alone);
        QDir(root.path()).mkdir(ahead);
        if (!hostile.make(alone + u'/' + QLatin1String(hostile.file))
            || !hostile.make(ahead + QStringLiteral("/z-") + QLatin1String(hostile.file))
            || !write(ahead + QStringLiteral("/a-small.jpg"), small)) {
            std::printf("%-38s could not be made\n", hostile.name);
            continue;
        }
        const ChildResult first = child(QStringLiteral("first"), alone);
        const ChildResult next = child(QStringLiteral("next"), ahead);
        const ChildResult bye = child(QStringLiteral("bye"), ahead);
        const qint64 peak = std::max(first.peakKib, next.peakKib) - empty.peakKib;
        std::printf("%-38s %10.1f %10.1f %12s %10.1f  %s\n", hostile.name, first.ms, next.ms, qPrintable(mib(peak)),
                    bye.exitMs, qPrintable(first.shown));
        QDir(alone).removeRecursively();
        QDir(ahead).removeRecursively();

        const bool timeMet = hostile.dataBound || (first.ms >= 0 && first.ms < 1000 && next.ms < 1000);
        allMet = allMet && timeMet && peak <= hostile.allowanceMib * 1024 && bye.exitMs >= 0 && bye.exitMs < 500;
    }
    std::printf("\ngoals (under 1 s, except a complete huge stream; +45 MiB, progressive 3 B/pixel + 40 MiB;"
                " Bye to exit under 0.5 s): %s\n",
                allMet ? "met" : "NOT met");
    return 0;
}
