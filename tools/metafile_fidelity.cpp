// Renders every metafile of a folder and compares each with a reference
// picture of the same name (file name + ".png") in another folder: both are
// trimmed of their white margins, scaled to the same size and compared by
// SSIM on grey levels. Prints one line a file, then the median and the 10th
// percentile.
//
//   metafile_fidelity METAFILES REFERENCES [--out DIR] [--view DIR] [--ours DIR]
//                     [--only TEXT] [--exclude FILE] [--dual-from-emf] [--side PIXELS]
//
// With --out, writes ours and the reference side by side for each file, as
// compared; --view writes them at the reference's size, so that the worst
// can be looked at closely; --ours writes ours alone as drawn, untrimmed and
// in its own proportions. --only keeps the files whose path contains
// TEXT. --exclude names a list of files whose
// reference is wrong (one a line: the file, relative to METAFILES, then a
// tab and why; lines starting with # are comments): they are scored and
// printed but left out of the summary. --dual-from-emf draws dual EMF/EMF+
// files from their EMF records. --side draws ours with its long side at
// PIXELS instead of the references' 2000.

#include "metafile/metafilepicture.h"
#include "metafile/qpaintercanvas.h"

#include <QDir>
#include <QHash>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The references were drawn with their long side at about 2000 pixels, then
// trimmed and scaled down: ours is drawn at that size too, so that a one-pixel
// line weighs the same in both.
constexpr int RenderSide = 2000;
constexpr int CompareSide = 256; // both are scaled to this before comparing

QImage onWhite(const QImage &image)
{
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    return result;
}

// The smallest rectangle holding every pixel that is not near white.
QRect drawnArea(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::min({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? image.rect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<double> greyLevels(const QImage &image)
{
    std::vector<double> grey(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            grey[size_t(y) * image.width() + x] = qGray(line[x]);
    }
    return grey;
}

// Mean SSIM over 8 x 8 windows, stepping 4 pixels.
double ssim(const QImage &a, const QImage &b)
{
    const std::vector<double> x = greyLevels(a), y = greyLevels(b);
    const int w = a.width(), h = a.height();
    const double c1 = 6.5025, c2 = 58.5225; // (0.01 * 255)^2, (0.03 * 255)^2
    double total = 0;
    int windows = 0;
    for (int top = 0; top + 8 <= h; top += 4) {
        for (int left = 0; left + 8 <= w; left += 4) {
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (int j = top; j < top + 8; ++j) {
                for (int i = left; i < left + 8; ++i) {
                    const double p = x[size_t(j) * w + i], q = y[size_t(j) * w + i];
                    sx += p, sy += q, sxx += p * p, syy += q * q, sxy += p * q;
                }
            }
            const double n = 64, mx = sx / n, my = sy / n;
            const double vx = sxx / n - mx * mx, vy = syy / n - my * my, cxy = sxy / n - mx * my;
            total += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++windows;
        }
    }
    return windows ? total / windows : 0;
}

QSize compareSize(const QSize &reference)
{
    const double scale = double(CompareSide) / std::max(reference.width(), reference.height());
    return QSize(std::max(8, int(std::lround(reference.width() * scale))),
                 std::max(8, int(std::lround(reference.height() * scale))));
}

// The files of an exclusion list, each with its reason.
QHash<QString, QString> readExclusions(const QString &path)
{
    QHash<QString, QString> excluded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return excluded;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        excluded.insert(tab < 0 ? line : line.left(tab), tab < 0 ? QString() : line.mid(tab + 1).trimmed());
    }
    return excluded;
}

// Plays the picture into image, on white, as MetafilePicture::render does,
// drawing dual files from the record set asked for.
void render(const MetafilePicture &picture, QImage &image, bool dualFromEmfPlus)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, picture.document().frame, QRectF(QPointF(0, 0), QSizeF(image.size())));
    MetafilePlayer player(picture.document(), canvas);
    player.setDualFromEmfPlus(dualFromEmfPlus);
    player.play();
}

// Ours on the left, the reference on the right, a red bar between.
QImage sideBySide(const QImage &ours, const QImage &theirs)
{
    QImage pair(ours.width() * 2 + 4, ours.height(), QImage::Format_RGB32);
    pair.fill(Qt::red);
    QPainter painter(&pair);
    painter.drawImage(0, 0, ours);
    painter.drawImage(ours.width() + 4, 0, theirs);
    return pair;
}

double percentile(std::vector<double> sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const double at = fraction * (sorted.size() - 1);
    const size_t low = size_t(std::floor(at));
    const size_t high = std::min(sorted.size() - 1, low + 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s METAFILES REFERENCES [--out DIR]\n", argv[0]);
        return 2;
    }
    const QDir metafiles(QDir(args[1]).absolutePath()), references(QDir(args[2]).absolutePath());
    const int outAt = args.indexOf(QStringLiteral("--out"));
    const QString out = outAt > 0 && outAt + 1 < args.size() ? args[outAt + 1] : QString();
    const int excludeAt = args.indexOf(QStringLiteral("--exclude"));
    const QHash<QString, QString> excluded = excludeAt > 0 && excludeAt + 1 < args.size()
                                                 ? readExclusions(args[excludeAt + 1])
                                                 : QHash<QString, QString>();
    const int viewAt = args.indexOf(QStringLiteral("--view"));
    const QString view = viewAt > 0 && viewAt + 1 < args.size() ? args[viewAt + 1] : QString();
    const int oursAt = args.indexOf(QStringLiteral("--ours"));
    const QString oursFolder = oursAt > 0 && oursAt + 1 < args.size() ? args[oursAt + 1] : QString();
    const int onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    const int sideAt = args.indexOf(QStringLiteral("--side"));
    const int side = sideAt > 0 && sideAt + 1 < args.size() ? std::clamp(args[sideAt + 1].toInt(), 16, 8000) : RenderSide;
    const bool dualFromEmfPlus = !args.contains(QStringLiteral("--dual-from-emf"));
    for (const QString &folder : {out, view, oursFolder}) {
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }

    QStringList files;
    QDirIterator it(metafiles.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".emf"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive))
            files.append(path);
    }
    files.sort();

    std::vector<double> scores;
    int leftOut = 0;
    for (const QString &path : files) {
        const QString relative = metafiles.relativeFilePath(path);
        if (!relative.contains(only))
            continue;
        const QImage referenceImage(references.filePath(relative + QStringLiteral(".png")));
        if (referenceImage.isNull())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const LoadResult loaded = loadMetafile(file.readAll());
        if (!loaded.ok()) {
            std::printf("  fail  %s (%s)\n", qPrintable(relative), qPrintable(loaded.error));
            continue;
        }
        const auto *picture = static_cast<const MetafilePicture *>(loaded.picture.get());
        QSize size = picture->naturalSize();
        size.scale(side, side, Qt::KeepAspectRatio);
        QImage ours(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        render(*picture, ours, dualFromEmfPlus);

        const QImage reference = onWhite(referenceImage);
        const QImage theirs = reference.copy(drawnArea(reference));
        const QImage mine = ours.copy(drawnArea(ours));
        const QSize common = compareSize(theirs.size());
        const QImage a = mine.scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = theirs.scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double score = ssim(a, b);
        const bool left = excluded.contains(relative);
        if (left)
            ++leftOut;
        else
            scores.push_back(score);
        std::printf("%6.3f%s %s\n", score, left ? " x" : "  ", qPrintable(relative));

        QString name = relative;
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        name = QStringLiteral("%1_%2.png").arg(int(score * 1000), 4, 10, QLatin1Char('0')).arg(name);
        if (!out.isEmpty())
            sideBySide(a, b).save(QDir(out).filePath(name));
        if (!oursFolder.isEmpty())
            ours.save(QDir(oursFolder).filePath(name));
        if (!view.isEmpty())
            sideBySide(mine.scaled(theirs.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), theirs)
                .save(QDir(view).filePath(name));
    }
    std::printf("files %zu (%d left out: their reference is wrong)  median %.3f  p10 %.3f\n", scores.size(), leftOut,
                percentile(scores, 0.5), percentile(scores, 0.1));
    return 0;
}
