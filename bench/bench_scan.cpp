// Scanning a picture tree of 100,000 files in 5,000 folders: a bare readdir
// walk against the whole scan the playlist builder makes with the directory
// lister (subdirectories, sorted directory list, sorted pictures of every
// directory, full paths, throttled progress text). The goal is a scan within
// 1.35 x the bare walk, with a warm cache.
//
// Usage: bench_scan [runs] [locale...]   (default: 15 runs; en_US, the
// system locale and cs_CZ, where "ch" is one letter and names with a c are
// left to the collator)

#include "directorylister.h"
#include "timing.h"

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
#include <ctime>
#include <functional>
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

// The playlist builder's scan: children of a directory listed before any is
// entered, the directory list sorted, then the full paths of the pictures of
// each directory; the progress text at most every 50 ms.
QStringList scan(const QString &root, const QCollator &collator, QString *progress)
{
    DirectoryLister lister(collator);
    QElapsedTimer clock;
    clock.start();
    const auto report = [&](const char *what, qsizetype count) {
        if (clock.elapsed() < 50)
            return;
        clock.restart();
        *progress = QStringLiteral("Reading %1 %2. Please wait...").arg(count).arg(QLatin1String(what));
    };

    QStringList dirList;
    QStringList names;
    if (!lister.enterRoot(root, nullptr))
        return {};
    const std::function<void(const QString &)> collect = [&](const QString &directory) {
        if (!lister.subdirectories(directory, &names, nullptr))
            return;
        QStringList children;
        children.reserve(names.size());
        for (const QString &name : std::as_const(names)) {
            children.append(directory + u'/' + name);
            dirList.append(children.back());
            report("directories", dirList.size());
        }
        for (const QString &child : std::as_const(children))
            collect(child);
    };
    collect(root);
    dirList.append(root);
    lister.sort(&dirList);

    QStringList picList;
    for (const QString &directory : std::as_const(dirList)) {
        if (lister.appendPictures(directory, directory + u'/', &picList, nullptr))
            report("files", picList.size());
    }
    return picList;
}

QCollator collatorFor(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QList<QLocale> locales;
    for (int i = 2; i < argc; ++i)
        locales.append(QLocale(QString::fromLocal8Bit(argv[i])));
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

    long entries = 0;
    std::string path = QFile::encodeName(root).toStdString();
    const auto walk = [&] {
        entries = 0;
        bareWalk(path, &entries);
    };
    walk(); // warm the cache
    walk();

    for (const QLocale &locale : std::as_const(locales)) {
        const QCollator collator = collatorFor(locale);
        QString progress;
        QStringList found;
        scan(root, collator, &progress); // warm

        // Bare walks and scans take turns, so that both meet the same load.
        // The playlist is released outside the timing: a scan ends with it.
        Timing bare;
        Timing scanned;
        for (int run = 0; run < runs; ++run) {
            bare.measure(walk);
            found.clear();
            scanned.measure([&] { found = scan(root, collator, &progress); });
        }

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

        std::printf("\nlocale %s, %d runs (wall ms / processor ms):\n", qPrintable(locale.name()), runs);
        std::printf("  bare readdir walk: best %6.1f / %6.1f   (%ld entries)\n", bare.bestWall(), bare.bestCpu(),
                    entries);
        std::printf("  full scan:         best %6.1f / %6.1f   (%lld pictures%s)\n", scanned.bestWall(),
                    scanned.bestCpu(), qlonglong(found.size()), found.size() == tree.pictures ? "" : ", WRONG COUNT");
        std::printf("  ratio of bests:         %6.2f / %6.2f   (goal <= 1.35)\n", scanned.bestWall() / bare.bestWall(),
                    scanned.bestCpu() / bare.bestCpu());
        std::printf("  median paired ratio:    %6.2f / %6.2f\n", pairedRatio(scanned.wallMs, bare.wallMs),
                    pairedRatio(scanned.cpuMs, bare.cpuMs));
        std::printf("  sorting all names and the folder list, best: lister %.1f / %.1f, "
                    "QCollator::compare %.1f / %.1f\n",
                    listerSort.bestWall(), listerSort.bestCpu(), collatorSort.bestWall(), collatorSort.bestCpu());
        std::printf("  lister set-up (learning the collator), best: %.2f / %.2f\n", setUp.bestWall(), setUp.bestCpu());
    }
    return 0;
}
