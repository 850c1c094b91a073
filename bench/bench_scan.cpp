// Scanning a picture tree of 100,000 files in 5,000 folders, with a warm
// cache: a bare readdir walk against the program's own scan, timed twice:
//   - scanPlaylist, the scan itself (subdirectories, the sorted directory
//     list, every directory's sorted pictures, full paths);
//   - Slideshow::Rescan with the program's windows listening (offscreen):
//     the scan, its progress text on the status line as the user sees it,
//     and the first picture's turn. This is the figure the goal is for:
//     within 1.35 x the bare walk.
//
// Usage: bench_scan [runs] [locale...]   (default: 15 runs; en_US, the
// system locale and cs_CZ, where "ch" is one letter and names with a c are
// left to the collator). The windows are offscreen unless QT_QPA_PLATFORM
// names another platform.

#include "directorylister.h"
#include "picturesupply.h"
#include "playlistscan.h"
#include "presentation.h"
#include "programwindows.h"
#include "slideshow.h"
#include "timing.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int TopFolders = 50;
constexpr int FoldersEach = 99; // 50 + 50 * 99 = 5,000 folders
constexpr int FilesPerFolder = 20; // 100,000 files

struct Tree
{
    QStringList directories;               // every folder, creation order
    std::vector<QStringList> pictureNames; // per folder, creation order
    qsizetype pictures = 0;
};

// What a camera, a scanner and a person leave in a picture folder, by share
// of the files: pictures in five extensions and any case, one name in a
// hundred outside ASCII, side files, hidden thumbnails.
struct NamePattern
{
    int percent;
    const char *pattern; // %1: a serial number
};
constexpr NamePattern NamePatterns[] = {
    {28, "IMG_%1.JPG"},     {18, "DSC%1.jpg"},     {9, "P10%1.JPG"},      {8, "photo_%1.jpeg"},
    {7, "Scan %1.bmp"},     {4, "drawing-%1.emf"}, {3, "Clip %1.wmf"},    {1, "\u00d6land %1.jpg"},
    {10, "IMG_%1.xmp"},     {5, "notes %1.txt"},   {4, "MVI_%1.MOV"},     {3, ".thumb%1.jpg"},
};

QString fileName(QRandomGenerator &random, int serial)
{
    int pick = int(random.bounded(100));
    for (const NamePattern &name : NamePatterns) {
        if (pick < name.percent)
            return QString::fromUtf8(name.pattern).arg(serial, 5, 10, QLatin1Char('0'));
        pick -= name.percent;
    }
    return QString::number(serial);
}

bool touch(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

bool buildTree(const QString &root, Tree *tree)
{
    QRandomGenerator random(1958);
    int serial = 0;
    const auto fillFolder = [&](const QString &folder) {
        if (!QDir().mkdir(folder))
            return false;
        tree->directories.append(folder);
        QStringList pictures;
        for (int i = 0; i < FilesPerFolder; ++i) {
            const QString name = fileName(random, serial++);
            if (!touch(folder + u'/' + name))
                return false;
            if (name.front() != u'.' && hasPictureExtension(name))
                pictures.append(name);
        }
        // Creation order is not the order a directory is read in; shuffle
        // so that the sorts below start from a realistic disorder.
        std::shuffle(pictures.begin(), pictures.end(), random);
        tree->pictures += pictures.size();
        tree->pictureNames.push_back(std::move(pictures));
        return true;
    };
    for (int top = 0; top < TopFolders; ++top) {
        const QString folder = root + QStringLiteral("/%1-%2 %3")
                                          .arg(2001 + top / 12)
                                          .arg(1 + top % 12, 2, 10, QLatin1Char('0'))
                                          .arg(top % 3 == 0 ? QStringLiteral("Holiday") : QStringLiteral("family"));
        if (!fillFolder(folder))
            return false;
        for (int sub = 0; sub < FoldersEach; ++sub) {
            const QString name =
                sub % 10 == 0 ? QStringLiteral("Day %1").arg(sub) : QStringLiteral("event_%1").arg(sub);
            if (!fillFolder(folder + u'/' + name))
                return false;
        }
    }
    return true;
}

// The floor: every entry read once, the entry type deciding what to enter.
void bareWalk(std::string &path, long *entries)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return;
    const size_t length = path.size();
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        ++*entries;
        if (entry->d_type == DT_DIR) {
            path.resize(length);
            path += '/';
            path += entry->d_name;
            bareWalk(path, entries);
        }
    }
    path.resize(length);
    ::closedir(dir);
}

QCollator collatorFor(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The machine is shared: its load while the figures were taken.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArrayLiteral("unknown");
}

// Runs the event loop for a while: the start-up timer, the windows' first
// showing.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void printRow(const char *what, const Timing &timing, const Timing &bare)
{
    std::printf("  %-34s best %6.1f / %6.1f   ratio of bests %5.2f / %5.2f   median paired ratio %5.2f / %5.2f\n",
                what, timing.bestWall(), timing.bestCpu(), timing.bestWall() / bare.bestWall(),
                timing.bestCpu() / bare.bestCpu(), pairedRatio(timing.wallMs, bare.wallMs),
                pairedRatio(timing.cpuMs, bare.cpuMs));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 15;
    QList<QLocale> locales;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        locales.append(QLocale(arguments[i]));
    if (locales.isEmpty())
        locales = {QLocale(QStringLiteral("en_US")), QLocale::system(), QLocale(QStringLiteral("cs_CZ"))};

    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    const QString root = temporary.path();
    Tree tree;
    QElapsedTimer building;
    building.start();
    if (!buildTree(root, &tree)) {
        std::fprintf(stderr, "cannot build the tree under %s\n", qPrintable(root));
        return 1;
    }
    std::printf("tree: %lld folders, %d files (%lld pictures) under %s, built in %.0f ms\n",
                qlonglong(tree.directories.size()), int(tree.directories.size()) * FilesPerFolder,
                qlonglong(tree.pictures), qPrintable(root), building.nsecsElapsed() / 1e6);
    std::printf("load average before: %s\n", loadAverage().constData());

    long entries = 0;
    std::string path = QFile::encodeName(root).toStdString();
    const auto walk = [&] {
        entries = 0;
        bareWalk(path, &entries);
    };
    walk(); // warm the cache
    walk();

    for (const QLocale &locale : std::as_const(locales)) {
        // The slideshow orders by the default locale's collation.
        QLocale::setDefault(locale);
        const QCollator collator = collatorFor(locale);

        // The program's show and windows, started on the tree as
        // "/s /d:ROOT" starts them.
        PictureSupply pictures(QSize(1920, 1080), 1.0);
        Slideshow show(pictures, 1);
        Presentation presentation(show, pictures);
        ProgramWindows windows(show, presentation);
        windows.start({QStringLiteral("/s"), QStringLiteral("/i:60"), QStringLiteral("/d:") + root}, root, false,
                      {QStringLiteral("/")});
        settle(200);

        // Bare walks and scans take turns, so that all meet the same load.
        // A playlist is released outside the timing: a scan ends with it.
        Timing bare;
        Timing scanned;
        Timing rescanned;
        ScanResult found;
        for (int run = 0; run < runs; ++run) {
            bare.measure(walk);
            found = {};
            scanned.measure([&] { found = scanPlaylist(root, true, collator); });
            rescanned.measure([&] { show.Rescan(root); });
        }
        const bool rightCount = found.picList.size() == tree.pictures && show.PicList().size() == tree.pictures;

        // The sorts alone, on the same names, with the lister and with
        // QCollator::compare.
        std::vector<QStringList> lists;
        QStringList directories;
        const auto bySort = [&](const QString &a, const QString &b) {
            const int order = collator.compare(a, b);
            return order != 0 ? order < 0 : a < b;
        };
        Timing listerSort;
        Timing collatorSort;
        const DirectoryLister lister(collator);
        for (int run = 0; run < runs; ++run) {
            lists = tree.pictureNames;
            directories = tree.directories;
            listerSort.measure([&] {
                for (QStringList &list : lists)
                    lister.sort(&list);
                lister.sort(&directories);
            });
            lists = tree.pictureNames;
            directories = tree.directories;
            collatorSort.measure([&] {
                for (QStringList &list : lists)
                    std::sort(list.begin(), list.end(), bySort);
                std::sort(directories.begin(), directories.end(), bySort);
            });
        }
        Timing setUp;
        for (int run = 0; run < runs; ++run)
            setUp.measure([&] { DirectoryLister unused(collator); });

        std::printf("\nlocale %s, %d runs (wall ms / processor ms), %ld entries, %lld pictures%s:\n",
                    qPrintable(locale.name()), runs, entries, qlonglong(found.picList.size()),
                    rightCount ? "" : ", WRONG COUNT");
        std::printf("  %-34s best %6.1f / %6.1f\n", "bare readdir walk", bare.bestWall(), bare.bestCpu());
        printRow("scanPlaylist", scanned, bare);
        printRow("Slideshow::Rescan, windows on", rescanned, bare);
        std::printf("  (goal: Rescan within 1.35 x the bare walk)\n");
        std::printf("  sorting all names and the folder list, best: lister %.1f / %.1f, "
                    "QCollator::compare %.1f / %.1f\n",
                    listerSort.bestWall(), listerSort.bestCpu(), collatorSort.bestWall(), collatorSort.bestCpu());
        std::printf("  lister set-up (learning the collator), best: %.2f / %.2f\n", setUp.bestWall(), setUp.bestCpu());
    }
    std::printf("\nload average after: %s\n", loadAverage().constData());
    return 0;
}
