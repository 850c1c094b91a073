// Showing photos: what a JPEG costs from its file to the screen, on photos
// made here (2, 24 and 50 megapixels, baseline and progressive). Side by
// side in one run:
//   - our load and fit into 1920 x 1080 against libjpeg alone decoding the
//     same file at the smallest covering power-of-two scale (the floor):
//     goal at most 1.3 x;
//   - a full decode and a smooth downscale (Qt's reader at full size, as
//     most viewers do) against ours: goal at least 2 x slower;
//   - peak memory while showing a 50 MP photo, above the empty program: goal
//     45 MiB for a baseline file, 3 bytes a pixel + 40 MiB for a progressive
//     one (libjpeg keeps its coefficients);
//   - the smooth downscale against a Lanczos-3 reference: goal 39 dB PSNR;
//   - with the prefetch, a tick to the next 24 MP progressive photo on
//     screen: goal under 20 ms.
// Times are wall and processor time (all threads), best of the runs; the
// verdicts go by processor time, which a shared machine disturbs less.
//
// Usage:
//   bench_pictures [runs]              everything (default 5 runs; 2 MP: 4 x as many,
//                                      50 MP: at most 3)
//   bench_pictures --make DIR          writes the 24 MP baseline photo into DIR
//   bench_pictures --one MODE [FILE]   one run in a fresh process, then its peak
//                                      memory; MODE: empty, floor, ours or full
// bench/callgrind_ratio.sh counts the instructions of --one floor and ours.

#include "downscalereference.h"
#include "timing.h"
#include "jpegdecoder.h"
#include "pictureloader.h"
#include "picturesupply.h"
#include "placement.h"
#include "presentation.h"
#include "slideshow.h"
#include "testphotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

const QSize Screen(1920, 1080);

struct PhotoSpec
{
    const char *name;
    QSize size;
    unsigned seed;
};

// 3:2, as cameras make them.
const PhotoSpec Photos[] = {
    {"2mp", QSize(1732, 1155), 2},
    {"24mp", QSize(6000, 4000), 24},
    {"50mp", QSize(8660, 5773), 50},
};

QString photoPath(const QString &folder, const PhotoSpec &photo, bool progressive)
{
    return QStringLiteral("%1/photo-%2-%3.jpg")
        .arg(folder, QLatin1String(photo.name), progressive ? QLatin1String("progressive") : QLatin1String("baseline"));
}

// --- The three ways to a fitted photo ------------------------------------------

// The floor: libjpeg alone, as its own example uses it, from a FILE, at the
// scale our decoder picks, to the four bytes a pixel we show.
struct FloorSession
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    std::jmp_buf fatalError;
};

struct FloorSessionOwner
{
    FloorSession session{};
    ~FloorSessionOwner() { jpeg_destroy_decompress(&session.cinfo); }
};

[[noreturn]] void onFloorError(j_common_ptr cinfo)
{
    std::longjmp(static_cast<FloorSession *>(cinfo->client_data)->fatalError, 1);
}

// The pixels land in *pixels (malloc'ed: the caller frees them).
bool floorDecode(FloorSession &s, std::FILE *file, QSize cover, unsigned char **pixels)
{
    s.cinfo.err = jpeg_std_error(&s.errorManager);
    s.errorManager.error_exit = onFloorError;
    s.cinfo.client_data = &s;
    if (setjmp(s.fatalError))
        return false;

    jpeg_create_decompress(&s.cinfo);
    jpeg_stdio_src(&s.cinfo, file);
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.out_color_space = JCS_EXT_BGRA;
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = unsigned(
        jpegScaleDenominator(QSize(int(s.cinfo.image_width), int(s.cinfo.image_height)), cover));
    jpeg_start_decompress(&s.cinfo);

    const size_t stride = size_t(s.cinfo.output_width) * 4;
    *pixels = static_cast<unsigned char *>(std::malloc(stride * s.cinfo.output_height));
    if (!*pixels)
        return false;
    JSAMPROW rows[16];
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION first = s.cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, s.cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = *pixels + (first + i) * stride;
        jpeg_read_scanlines(&s.cinfo, rows, count);
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

// The size decoded, or an empty size on failure.
QSize runFloor(const QString &path)
{
    const auto close = [](std::FILE *f) { std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(QFile::encodeName(path).constData(), "rb"), close);
    if (!file)
        return {};
    FloorSessionOwner owner;
    unsigned char *pixels = nullptr;
    const bool ok = floorDecode(owner.session, file.get(), Screen, &pixels);
    std::free(pixels);
    return ok ? QSize(int(owner.session.cinfo.output_width), int(owner.session.cinfo.output_height)) : QSize();
}

QRect fitted(QSize natural)
{
    return placePicture(natural, Screen);
}

// Ours: what the program does to show a photo in a 1920 x 1080 window.
bool runOurs(const QString &path, QImage &screen)
{
    const LoadResult loaded = loadPictureFile(path, Screen);
    if (!loaded.ok())
        return false;
    QPainter painter(&screen);
    drawPrepared(*loaded.picture, painter, fitted(loaded.picture->naturalSize()));
    return true;
}

// What most viewers do: decode all of it, then shrink it smoothly.
bool runFull(const QString &path, QImage &screen)
{
    QImageReader reader(path);
    QImage full = reader.read();
    if (full.isNull())
        return false;
    const QRect place = fitted(full.size());
    const QImage scaled = full.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    full = QImage();
    QPainter painter(&screen);
    painter.drawImage(place, scaled);
    return true;
}

// The window's backing store, there in every mode, the empty one too.
QImage makeScreen()
{
    QImage screen(Screen, QImage::Format_RGB32);
    screen.fill(Qt::black);
    return screen;
}

// --- One run in a fresh process: memory and instruction counts ------------------

int runOne(const QString &mode, const QString &path)
{
    QImage screen = makeScreen();
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (mode == QLatin1String("empty"))
        ok = true;
    else if (mode == QLatin1String("floor"))
        ok = !runFloor(path).isEmpty();
    else if (mode == QLatin1String("ours"))
        ok = runOurs(path, screen);
    else if (mode == QLatin1String("full"))
        ok = runFull(path, screen);
    else {
        std::fprintf(stderr, "unknown mode %s: empty, floor, ours or full\n", qPrintable(mode));
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "%s failed on %s\n", qPrintable(mode), qPrintable(path));
        return 1;
    }
    std::printf("%s: %.1f ms\npeak-kib %lld\n", qPrintable(mode), double(timer.nsecsElapsed()) / 1e6,
                qlonglong(peakResidentKib()));
    return 0;
}

// The least peak of a few children, in KiB; -1 when one fails.
qint64 childPeakKib(const QString &mode, const QString &path, int runs = 3)
{
    static const QRegularExpression peakLine(QStringLiteral("peak-kib (\\d+)"));
    qint64 least = -1;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), mode, path});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return -1;
        const QRegularExpressionMatch match = peakLine.match(QString::fromLatin1(child.readAllStandardOutput()));
        if (!match.hasMatch())
            return -1;
        const qint64 kib = match.captured(1).toLongLong();
        least = least < 0 ? kib : std::min(least, kib);
    }
    return least;
}

// --- Waiting for the prefetch worker -----------------------------------------------

// The worker has no way to say it is idle, and the program needs none: the
// process is idle when its processor time stops growing for a while.
void waitUntilIdle()
{
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(100ms);
    double last = processCpuMs();
    int quiet = 0;
    for (int i = 0; i < 400 && quiet < 3; ++i) {
        std::this_thread::sleep_for(50ms);
        const double now = processCpuMs();
        quiet = now - last < 2.0 ? quiet + 1 : 0;
        last = now;
    }
}

struct Ticks
{
    std::vector<double> ms;
    int prefetched = 0;
};

// The program's supply, with loading ahead or without.
class Supply : public PictureSupply
{
public:
    explicit Supply(bool ahead) : PictureSupply(Screen, 1.0), m_ahead(ahead) {}
    void prefetch(const QString &path, QSize frame) override
    {
        if (m_ahead)
            PictureSupply::prefetch(path, frame);
    }

private:
    bool m_ahead;
};

// The picture the show asked for, once it has arrived on the window's
// thread.
void waitForPicture(const Slideshow &show)
{
    while (show.awaitingPicture())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Ticks of a playing slideshow over folder, each timed from the tick to the
// new picture drawn into the window, the worker left to finish in between.
Ticks measureTicks(const QString &folder, int count, bool prefetch)
{
    Supply supply(prefetch);
    Slideshow show(supply, 1);
    Presentation presentation(show, supply);
    presentation.setMainFrameSize(Screen);
    presentation.start({QStringLiteral("/d:") + folder}, folder, false, {});
    presentation.firstShown(); // as the window's showing tells it
    waitForPicture(show);
    QImage screen = makeScreen();
    Ticks ticks;
    for (int tick = 0; tick < count; ++tick) {
        waitUntilIdle();
        QElapsedTimer timer;
        timer.start();
        show.TimerShowTimer();
        waitForPicture(show);
        if (presentation.mainPicture()) {
            QPainter painter(&screen);
            presentation.mainPicture()->draw(painter, presentation.mainPictureRect());
        }
        ticks.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    ticks.prefetched = supply.worker().prefetchedTakes();
    return ticks;
}

// --- Reporting ----------------------------------------------------------------------

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1);
}

struct Summary
{
    QStringList rows;
    void add(const QString &what, const QString &measured, const QString &goal, bool met)
    {
        rows.append(QStringLiteral("| %1 | %2 | %3 | %4 |")
                        .arg(what, measured, goal, met ? QLatin1String("met") : QLatin1String("MISSED")));
    }
    void addForContrast(const QString &what, const QString &measured)
    {
        rows.append(QStringLiteral("| %1 | %2 | (for contrast) | |").arg(what, measured));
    }
};

QString makePhotos(const QString &folder, bool progressiveToo, bool allSizes)
{
    for (const PhotoSpec &photo : Photos) {
        if (!allSizes && QLatin1String(photo.name) != QLatin1String("24mp"))
            continue;
        QElapsedTimer timer;
        timer.start();
        const std::vector<unsigned char> rgb = makePhotoPixels(photo.size, photo.seed);
        for (bool progressive : {false, true}) {
            if (progressive && !progressiveToo)
                continue;
            const QString path = photoPath(folder, photo, progressive);
            const QString error = writePhotoJpeg(path, rgb, photo.size, progressive);
            if (!error.isEmpty())
                return error;
            std::printf("  %-36s %5d x %-5d %6.1f MP %7.2f MiB\n", qPrintable(QFileInfo(path).fileName()),
                        photo.size.width(), photo.size.height(), photo.size.width() * double(photo.size.height()) / 1e6,
                        double(QFileInfo(path).size()) / (1 << 20));
        }
        std::printf("  (made in %.1f s)\n", double(timer.elapsed()) / 1e3);
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt 6 refuses to read a picture over 256 MiB (about 33 MP at 4 bytes a
    // pixel) unless told otherwise.
    QImageReader::setAllocationLimit(0);
    const QStringList arguments = app.arguments();

    if (arguments.value(1) == QLatin1String("--one"))
        return runOne(arguments.value(2), arguments.value(3));
    if (arguments.value(1) == QLatin1String("--make")) {
        const QString error = makePhotos(arguments.value(2), false, false);
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }
    const int runs = std::max(1, arguments.value(1, QStringLiteral("5")).toInt());

    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    const QString folder = temporary.path();
    std::printf("test photos (quality 90, 4:2:0):\n");
    const QString error = makePhotos(folder, true, true);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Summary summary;

    // 1. Speed, baseline and progressive, the three ways taking turns so
    //    that they meet the same load.
    QImage screen = makeScreen();
    for (bool progressive : {false, true}) {
        std::printf("\n%s photos fitted into 1920 x 1080, best of %d runs, 2 MP %d, 50 MP %d (wall ms / processor ms):\n",
                    progressive ? "progressive" : "baseline", runs, 4 * runs, std::min(runs, 3));
        for (const PhotoSpec &photo : Photos) {
            const QString path = photoPath(folder, photo, progressive);
            // A small photo takes milliseconds, where a neighbour's burst
            // weighs most: more runs. A large one: fewer.
            const qint64 pixels = photo.size.width() * qint64(photo.size.height());
            const int photoRuns = pixels < 4'000'000 ? 4 * runs : pixels > 30'000'000 ? std::min(runs, 3) : runs;
            const bool withFull = !progressive;
            QSize decoded;
            Timing floor, ours, full;
            bool ok = true;
            runFloor(path); // the file into the page cache, Qt's reader plugin loaded
            runFull(path, screen);
            for (int run = 0; run < photoRuns; ++run) {
                floor.measure([&] { decoded = runFloor(path); });
                ours.measure([&] { ok = runOurs(path, screen) && ok; });
                if (withFull)
                    full.measure([&] { ok = runFull(path, screen) && ok; });
            }
            if (!ok || decoded.isEmpty()) {
                std::printf("  %s: FAILED\n", photo.name);
                continue;
            }
            const int denominator = jpegScaleDenominator(photo.size, Screen);
            std::printf("  %-4s decoded 1/%d = %d x %d\n", photo.name, denominator, decoded.width(), decoded.height());
            std::printf("       libjpeg alone %7.1f / %7.1f\n", floor.bestWall(), floor.bestCpu());
            std::printf("       ours          %7.1f / %7.1f   ours / floor: %.2f / %.2f  (paired median %.2f / %.2f; goal <= 1.3)\n",
                        ours.bestWall(), ours.bestCpu(), ours.bestWall() / floor.bestWall(),
                        ours.bestCpu() / floor.bestCpu(), pairedRatio(ours.wallMs, floor.wallMs),
                        pairedRatio(ours.cpuMs, floor.cpuMs));
            const QString label = QStringLiteral("%1 %2, ours / libjpeg alone")
                                      .arg(QLatin1String(photo.name), progressive ? QLatin1String("progressive")
                                                                                   : QLatin1String("baseline"));
            const QString figures = QStringLiteral("%1 / %2 ms vs %3 / %4 ms = %5 x wall, %6 x cpu")
                                        .arg(ours.bestWall(), 0, 'f', 0)
                                        .arg(ours.bestCpu(), 0, 'f', 0)
                                        .arg(floor.bestWall(), 0, 'f', 0)
                                        .arg(floor.bestCpu(), 0, 'f', 0)
                                        .arg(ours.bestWall() / floor.bestWall(), 0, 'f', 2)
                                        .arg(ours.bestCpu() / floor.bestCpu(), 0, 'f', 2);
            if (progressive)
                summary.addForContrast(label, figures);
            else
                summary.add(label, figures, QStringLiteral("<= 1.3 x"), ours.bestCpu() / floor.bestCpu() <= 1.3);
            if (withFull) {
                std::printf("       full + smooth %7.1f / %7.1f   full / ours:  %.2f / %.2f  (goal >= 2)\n",
                            full.bestWall(), full.bestCpu(), full.bestWall() / ours.bestWall(),
                            full.bestCpu() / ours.bestCpu());
                summary.add(QStringLiteral("%1 baseline, full decode + smooth / ours").arg(QLatin1String(photo.name)),
                            QStringLiteral("%1 / %2 ms = %3 x wall, %4 x cpu")
                                .arg(full.bestWall(), 0, 'f', 0)
                                .arg(full.bestCpu(), 0, 'f', 0)
                                .arg(full.bestWall() / ours.bestWall(), 0, 'f', 2)
                                .arg(full.bestCpu() / ours.bestCpu(), 0, 'f', 2),
                            QStringLiteral(">= 2 x"), full.bestCpu() / ours.bestCpu() >= 2.0);
            }
        }
    }

    // 2. Peak memory of a fresh process showing the 50 MP photos.
    std::printf("\npeak memory (VmHWM) of a process showing a 50 MP photo at 1920 x 1080, least of 3:\n");
    const qint64 empty = childPeakKib(QStringLiteral("empty"), QString());
    std::printf("  empty program (offscreen, a 1920 x 1080 window) %8s MiB\n", qPrintable(mib(empty)));
    const PhotoSpec &largest = Photos[2];
    const qint64 pixels = qint64(largest.size.width()) * largest.size.height();
    for (bool progressive : {false, true}) {
        const QString path = photoPath(folder, largest, progressive);
        const char *kind = progressive ? "progressive" : "baseline";
        const qint64 oursKib = childPeakKib(QStringLiteral("ours"), path);
        const qint64 floorKib = childPeakKib(QStringLiteral("floor"), path, 1);
        const qint64 fullKib = childPeakKib(QStringLiteral("full"), path, 1);
        const qint64 goalKib = progressive ? (3 * pixels) / 1024 + 40 * 1024 : 45 * 1024;
        std::printf("  %-11s ours %8s MiB, +%s above empty (goal +%s)\n", kind, qPrintable(mib(oursKib)),
                    qPrintable(mib(oursKib - empty)), qPrintable(mib(goalKib)));
        std::printf("              libjpeg alone +%s, full decode + smooth +%s\n", qPrintable(mib(floorKib - empty)),
                    qPrintable(mib(fullKib - empty)));
        summary.add(QStringLiteral("50mp %1, peak memory above the empty program").arg(QLatin1String(kind)),
                    QStringLiteral("%1 MiB (libjpeg alone %2, full decode %3)")
                        .arg(mib(oursKib - empty), mib(floorKib - empty), mib(fullKib - empty)),
                    QStringLiteral("<= %1 MiB").arg(mib(goalKib)), oursKib >= 0 && oursKib - empty <= goalKib);
    }

    // 3. The smooth downscale against Lanczos-3 on the fully decoded pixels.
    std::printf("\ndownscale to the fitted size against Lanczos-3 from the full decode, PSNR in dB:\n");
    for (const PhotoSpec &photo : Photos) {
        const QString path = photoPath(folder, photo, false);
        const QImage full = decodeJpegFile(path, QSize()).image;
        const LoadResult loaded = loadPictureFile(path, Screen);
        if (full.isNull() || !loaded.ok())
            continue;
        const QRect place = fitted(full.size());
        const QImage reference = lanczosDownscale(full, place.size());
        {
            QPainter painter(&screen);
            drawPrepared(*loaded.picture, painter, place);
        }
        const double ours = psnr(screen.copy(place), reference);
        const double qtSmooth = psnr(full.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), reference);
        const double nearest = psnr(nearestDownscale(full, place.size()), reference);
        std::printf("  %-4s to %d x %d: ours %.1f (goal >= 39), Qt smooth from full size %.1f, nearest pixel %.1f\n",
                    photo.name, place.width(), place.height(), ours, qtSmooth, nearest);
        summary.add(QStringLiteral("%1 downscale, PSNR against Lanczos-3").arg(QLatin1String(photo.name)),
                    QStringLiteral("%1 dB (nearest pixel %2 dB)").arg(ours, 0, 'f', 1).arg(nearest, 0, 'f', 1),
                    QStringLiteral(">= 39 dB"), ours >= 39.0);
    }

    // 4. Ticks through a folder of 24 MP progressive photos.
    const QString show = folder + QStringLiteral("/show");
    QDir().mkpath(show);
    for (unsigned i = 0; i < 3; ++i) {
        const QSize size = Photos[1].size;
        const QString error = writePhotoJpeg(QStringLiteral("%1/%2.jpg").arg(show).arg(i + 1),
                                             makePhotoPixels(size, 100 + i), size, true);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("\na tick to the next 24 MP progressive photo drawn in a 1920 x 1080 window, ms:\n");
    const Ticks ahead = measureTicks(show, 6, true);
    const Ticks alone = measureTicks(show, 3, false);
    std::printf("  with the prefetch:    median %6.1f, max %6.1f (%d of %zu ticks served by the worker; goal < 20)\n",
                median(ahead.ms), *std::max_element(ahead.ms.begin(), ahead.ms.end()), ahead.prefetched,
                ahead.ms.size());
    std::printf("  without the prefetch: median %6.1f, max %6.1f\n", median(alone.ms),
                *std::max_element(alone.ms.begin(), alone.ms.end()));
    summary.add(QStringLiteral("tick to a new 24mp progressive photo on screen"),
                QStringLiteral("median %1 ms, max %2 ms (without prefetch: median %3 ms)")
                    .arg(median(ahead.ms), 0, 'f', 1)
                    .arg(*std::max_element(ahead.ms.begin(), ahead.ms.end()), 0, 'f', 1)
                    .arg(median(alone.ms), 0, 'f', 0),
                QStringLiteral("< 20 ms"), *std::max_element(ahead.ms.begin(), ahead.ms.end()) < 20.0);

    std::printf("\n| measure | figure | goal | |\n|---|---|---|---|\n%s\n", qPrintable(summary.rows.join(u'\n')));
    std::printf("instructions under callgrind: bench/callgrind_ratio.sh (goal <= 1.2 x)\n");
    return 0;
}
