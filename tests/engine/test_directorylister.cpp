#include "directorylister.h"

#include "commandline.h"
#include "filename.h"
#include "pictureloader.h"
#include "paths.h"
#include "testhelpers.h"

#include <QBuffer>
#include <QCollator>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QCollator collatorFor(const QString &localeName)
{
    QCollator collator{QLocale(localeName)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The order the lister promises, the slow way.
QStringList collatorSorted(QStringList texts, const QCollator &collator)
{
    std::sort(texts.begin(), texts.end(), [&](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return texts;
}

QStringList sortedBy(const QString &localeName, QStringList texts)
{
    DirectoryLister(collatorFor(localeName)).sort(&texts);
    return texts;
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

QStringList listedPictures(const QString &directory)
{
    DirectoryLister lister(collatorFor(u"en_US"_s));
    QStringList names;
    QString error;
    if (!lister.pictures(directory, &names, &error))
        qWarning() << directory << error;
    return names;
}

// The directories a scan visits, in the order the playlist builder reaches
// them: all children of a directory are listed before any is entered.
QStringList walk(DirectoryLister &lister, const QString &root)
{
    QStringList found;
    const std::function<void(const QString &)> descend = [&](const QString &directory) {
        QStringList names;
        QString error;
        lister.subdirectories(directory, &names, &error);
        QStringList children;
        for (const QString &name : std::as_const(names))
            children.append(directory + u'/' + name);
        found += children;
        for (const QString &child : std::as_const(children))
            descend(child);
    };
    QString error;
    if (lister.enterRoot(root, &error))
        descend(root);
    return found;
}

// Names that a file system may hold and that stress the order: case, digits,
// punctuation, spaces, accents, other scripts, normalisation variants and
// letter pairs that some languages sort as one letter.
const QStringList &variedNames()
{
    static const QStringList names = {
        u"IMG_0001.JPG"_s, u"img_0002.jpg"_s, u"Img_0010.jpg"_s, u"IMG_0100.jpg"_s,
        u"DSC00042.JPG"_s, u"dsc00042.jpg"_s, u"P1010001.JPG"_s, u"Scan 1.bmp"_s,
        u"Scan 10.bmp"_s, u"Scan 2.bmp"_s, u"scan_1.bmp"_s, u"a b.jpg"_s, u"a-b.jpg"_s,
        u"a_b.jpg"_s, u"a.b.jpg"_s, u"a,b.jpg"_s, u"a'b.jpg"_s, u"(1).jpg"_s, u"[2].jpg"_s,
        u"{3}.jpg"_s, u"~x.jpg"_s, u"#1.jpg"_s, u"$5.jpg"_s, u"@home.jpg"_s, u"+plus.jpg"_s,
        u"=eq.jpg"_s, u"!bang.jpg"_s, u"Zebra.jpg"_s, u"zebra.jpg"_s, u"Ähre.jpg"_s,
        u"Äpfel.jpg"_s, u"apfel.jpg"_s, u"Öl.jpg"_s, u"Ol.jpg"_s, u"ß.jpg"_s, u"ss.jpg"_s,
        u"straße.jpg"_s, u"strasse.jpg"_s, u"chata.jpg"_s, u"hrad.jpg"_s, u"cesta.jpg"_s,
        u"Chrudim.jpg"_s, u"CH.jpg"_s, u"ida.jpg"_s, u"aabenraa.jpg"_s, u"Aalborg.jpg"_s,
        u"abe.jpg"_s, u"cs.jpg"_s, u"dzs.jpg"_s, u"ly.jpg"_s, u"y.jpg"_s, u"i.jpg"_s,
        u"j.jpg"_s, u"ll.jpg"_s, u"lz.jpg"_s, u"北京.jpg"_s, u"上海.jpg"_s,
        u"中国 2008.jpg"_s, u"日本.jpg"_s, u"東京.jpg"_s, u"é.jpg"_s, u"e\u0301.jpg"_s,
        u"e.jpg"_s, u"E.jpg"_s, u"ê.jpg"_s, u"école.jpg"_s, u"ecole.jpg"_s, u"Ωmega.jpg"_s,
        u"ωmega.jpg"_s, u"Привет.jpg"_s, u"привет.jpg"_s, u"0.jpg"_s, u"00.jpg"_s,
        u"9.jpg"_s, u"10.jpg"_s, u"tab\t.jpg"_s, u"smile 😀.jpg"_s, u"ﬁle.jpg"_s,
        u"file.jpg"_s,
    };
    return names;
}

struct RemovedOnExit
{
    QByteArray path;
    ~RemovedOnExit()
    {
        if (::unlink(path.constData()) != 0)
            ::rmdir(path.constData());
    }
};

// Removes a mount made by the test, whatever happens to the test.
struct Mount
{
    QByteArray target;
    ~Mount()
    {
        if (!target.isEmpty())
            ::umount2(target.constData(), MNT_DETACH);
    }
};

} // namespace

class TestDirectoryLister : public QObject
{
    Q_OBJECT

private slots:
    void pictureExtension_data();
    void pictureExtension();
    void listsOnlyPlainPictures();
    void namesThatAreNotUtf8();
    void remembersPicturesOfOneScanOnly();
    void linkLoopsAndRepeatedDirectories();
    void mountPoints();
    void unreadableDirectory_data();
    void unreadableDirectory();
    void deniedDirectory();
    void sortOrder_data();
    void sortOrder();
    void expectedOrder_data();
    void expectedOrder();
    void everyLocaleKeepsTheCollatorOrder();
};

void TestDirectoryLister::pictureExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");

    QTest::newRow("jpg") << u"a.jpg"_s << true;
    QTest::newRow("JPG") << u"a.JPG"_s << true;
    QTest::newRow("jpeg") << u"a.jpeg"_s << true;
    QTest::newRow("Jpeg") << u"photo.Jpeg"_s << true;
    QTest::newRow("bmp") << u"a.bmp"_s << true;
    QTest::newRow("BMP") << u"a.BMP"_s << true;
    QTest::newRow("emf") << u"a.Emf"_s << true;
    QTest::newRow("wmf") << u"a.wMF"_s << true;
    QTest::newRow("non-ASCII stem") << u"фото 1.jpg"_s << true;
    QTest::newRow("two dots") << u"a.b.jpg"_s << true;
    QTest::newRow("extension only, not hidden") << u"x.jpg.jpeg"_s << true;
    QTest::newRow("jpgx: no short-name match") << u"a.jpgx"_s << false;
    QTest::newRow("jpg then txt") << u"a.jpg.txt"_s << false;
    QTest::newRow("no dot") << u"ajpg"_s << false;
    QTest::newRow("jpe") << u"a.jpe"_s << false;
    QTest::newRow("png") << u"a.PnG"_s << true;
    QTest::newRow("pngx") << u"a.pngx"_s << false;
    QTest::newRow("gif") << u"a.GIF"_s << true;
    QTest::newRow("tga") << u"a.tga"_s << false;
    QTest::newRow("trailing space") << u"a.jpg "_s << false;
    QTest::newRow("full-width letters") << u"a.ｊｐｇ"_s << false;
    QTest::newRow("dotless i lookalike") << u"a.emf\u0131"_s << false;
}

// The name rule and the listing agree: the listing matches on the bytes
// of the name, the rule on the decoded text.
void TestDirectoryLister::pictureExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, picture);

    QCOMPARE(hasPictureExtension(name), picture);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.filePath(name));
    QCOMPARE(listedPictures(dir.path()), picture ? QStringList{name} : QStringList{});
}

void TestDirectoryLister::listsOnlyPlainPictures()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString root = dir.path();
    QDir d(root);

    touch(d.filePath(u"real.jpg"_s));
    touch(d.filePath(u".hidden.jpg"_s));
    QVERIFY(d.mkpath(u".hiddendir"_s));
    touch(d.filePath(u".hiddendir/inside.jpg"_s));
    QVERIFY(d.mkpath(u"y.jpg"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath(u"x.jpg"_s)).constData(), 0644), 0);
    QVERIFY(makeSocket(d.filePath(u"s.jpg"_s)));
    QVERIFY(makeLink(d.filePath(u"real.jpg"_s), d.filePath(u"link.jpg"_s)));
    QVERIFY(makeLink(u"real.jpg"_s, d.filePath(u"relative.JPG"_s)));
    QVERIFY(makeLink(d.filePath(u"gone.jpg"_s), d.filePath(u"broken.jpg"_s)));
    QVERIFY(makeLink(u"/dev/null"_s, d.filePath(u"device.jpg"_s)));
    QVERIFY(makeLink(elsewhere.path(), d.filePath(u"dirlink.jpg"_s)));
    touch(d.filePath(u"notes.txt"_s));

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QVERIFY(lister.enterRoot(root, nullptr));
    QStringList subdirectories;
    QString error;
    QVERIFY(lister.subdirectories(root, &subdirectories, &error));
    subdirectories.sort();
    QCOMPARE(subdirectories, (QStringList{u"dirlink.jpg"_s, u"y.jpg"_s}));

    QStringList pictures;
    QVERIFY(lister.pictures(root, &pictures, &error));
    QCOMPARE(pictures, (QStringList{u"link.jpg"_s, u"real.jpg"_s, u"relative.JPG"_s}));
    // The same answer when the directory was not listed for subdirectories.
    QCOMPARE(listedPictures(root), pictures);
}

// Names in another encoding are listed too, by texts that name the same
// bytes again: the picture opens, the folder is entered, and "/d:" takes it.
void TestDirectoryLister::namesThatAreNotUtf8()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // Qt's own file functions cannot name these, so the test makes and
    // removes them by their bytes (the folder after what is in it).
    const RemovedOnExit folder{root + "/dir-\xe9t\xe9"};
    QCOMPARE(::mkdir(folder.path.constData(), 0755), 0);
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && QImage(3, 2, QImage::Format_RGB32).save(&buffer, "BMP"));
    const RemovedOnExit picture{root + "/bad-\xff.bmp"};
    const RemovedOnExit inside{folder.path + "/in.jpg"};
    for (const QByteArray &path : {picture.path, inside.path}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bitmap.constData(), size_t(bitmap.size())), ssize_t(bitmap.size()));
        ::close(fd);
    }

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QVERIFY(lister.enterRoot(dir.path(), nullptr));
    QStringList subdirectories;
    QStringList pictures;
    QVERIFY(lister.subdirectories(dir.path(), &subdirectories, nullptr));
    QVERIFY(lister.pictures(dir.path(), &pictures, nullptr));
    QCOMPARE(subdirectories.size(), 1);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(encodeFileName(subdirectories[0]), QByteArray("dir-\xe9t\xe9"));
    QCOMPARE(encodeFileName(pictures[0]), QByteArray("bad-\xff.bmp"));

    const QString folderText = joinPath(dir.path(), subdirectories[0]);
    QCOMPARE(listedPictures(folderText), QStringList{u"in.jpg"_s});
    const LoadResult loaded = loadPictureFile(joinPath(dir.path(), pictures[0]));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.picture->naturalSize(), QSize(3, 2));

    StartOptions options;
    applySwitches({u"/d:"_s + folderText}, options, isDirectory);
    QCOMPARE(options.directory, folderText);
}

void TestDirectoryLister::remembersPicturesOfOneScanOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.filePath(u"b.jpg"_s));
    touch(dir.filePath(u"a.jpg"_s));

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QStringList names;
    QVERIFY(lister.subdirectories(dir.path(), &names, nullptr));
    QVERIFY(names.isEmpty());
    touch(dir.filePath(u"c.jpg"_s));

    // The pictures come from the listing made for the subdirectories...
    QVERIFY(lister.pictures(dir.path(), &names, nullptr));
    QCOMPARE(names, (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    // ...while a new scan reads the directory again.
    QCOMPARE(listedPictures(dir.path()), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}));
}

void TestDirectoryLister::linkLoopsAndRepeatedDirectories()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QDir d(root);
    QVERIFY(d.mkpath(u"a/deep"_s));
    QVERIFY(d.mkpath(u"c"_s));
    QVERIFY(makeLink(root, d.filePath(u"a/deep/up"_s)));          // back to the root
    QVERIFY(makeLink(u".."_s, d.filePath(u"a/parent"_s)));         // relative, to the root
    QVERIFY(makeLink(u"."_s, d.filePath(u"a/deep/self"_s)));       // to itself
    QVERIFY(makeLink(d.filePath(u"a"_s), d.filePath(u"b"_s)));     // a second way into a
    QVERIFY(makeLink(d.filePath(u"c/loop"_s), d.filePath(u"c/loop"_s))); // a link to itself

    DirectoryLister lister(collatorFor(u"en_US"_s));
    const QStringList found = walk(lister, root);

    // a (reached as a or as b, whichever the file system yields first),
    // a/deep or b/deep, and c: each directory once, the root never again.
    QCOMPARE(found.size(), 3);
    QSet<QString> canonical;
    for (const QString &path : found)
        canonical.insert(QFileInfo(path).canonicalFilePath());
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QCOMPARE(canonical, (QSet<QString>{canonicalRoot + u"/a"_s, canonicalRoot + u"/a/deep"_s,
                                       canonicalRoot + u"/c"_s}));
}

// Needs the right to mount (root here); a mounted file system is entered
// like any directory, and a bind mount of the tree inside itself is a loop.
void TestDirectoryLister::mountPoints()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QDir d(root);
    QVERIFY(d.mkpath(u"disk"_s));
    QVERIFY(d.mkpath(u"sub/again"_s));

    Mount disk{QFile::encodeName(d.filePath(u"disk"_s))};
    if (::mount("vistrel-test", disk.target.constData(), "tmpfs", 0, "size=1m") != 0) {
        disk.target.clear();
        QSKIP("mounting a tmpfs is not permitted here");
    }
    touch(d.filePath(u"disk/on-disk.jpg"_s));
    QVERIFY(d.mkpath(u"disk/folder"_s));
    Mount loop{QFile::encodeName(d.filePath(u"sub/again"_s))};
    if (::mount(QFile::encodeName(root).constData(), loop.target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        loop.target.clear();
        QSKIP("bind mounts are not permitted here");
    }

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QStringList found = walk(lister, root);
    found.sort();
    QCOMPARE(found, (QStringList{root + u"/disk"_s, root + u"/disk/folder"_s, root + u"/sub"_s}));
    QStringList pictures;
    QVERIFY(lister.pictures(root + u"/disk"_s, &pictures, nullptr));
    QCOMPARE(pictures, QStringList{u"on-disk.jpg"_s});
}

void TestDirectoryLister::unreadableDirectory_data()
{
    QTest::addColumn<QString>("entry");

    QTest::newRow("missing") << u"missing"_s;
    QTest::newRow("plain file") << u"file.jpg"_s;
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("broken link") << u"broken"_s;
}

// Every call fails with a reason and an empty list; a FIFO fails at once
// instead of waiting for a writer.
void TestDirectoryLister::unreadableDirectory()
{
    QFETCH(QString, entry);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.filePath(u"file.jpg"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0644), 0);
    QVERIFY(makeLink(dir.filePath(u"nothing"_s), dir.filePath(u"broken"_s)));
    const QString path = dir.filePath(entry);

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QString error;
    QVERIFY(!lister.enterRoot(path, &error));
    QVERIFY(!error.isEmpty());
    QStringList names{u"stale"_s};
    error.clear();
    QVERIFY(!lister.subdirectories(path, &names, &error));
    QVERIFY(names.isEmpty());
    QVERIFY(!error.isEmpty());
    names = QStringList{u"stale"_s};
    error.clear();
    QVERIFY(!lister.pictures(path, &names, &error));
    QVERIFY(names.isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestDirectoryLister::deniedDirectory()
{
    if (::geteuid() == 0)
        QSKIP("running as root: a directory without permissions can still be read");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString closed = dir.filePath(u"closed"_s);
    QVERIFY(QDir(dir.path()).mkpath(u"closed/inside"_s));
    touch(closed + u"/x.jpg"_s);
    QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);

    DirectoryLister lister(collatorFor(u"en_US"_s));
    QStringList names;
    QString error;
    QVERIFY(!lister.subdirectories(closed, &names, &error));
    QVERIFY(names.isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!lister.pictures(closed, &names, &error));
    QVERIFY(names.isEmpty());
    // The scan goes on past it: its parent still lists it.
    QCOMPARE(walk(lister, dir.path()), QStringList{closed});

    ::chmod(QFile::encodeName(closed).constData(), 0700);
}

void TestDirectoryLister::sortOrder_data()
{
    QTest::addColumn<QString>("locale");

    for (const char *locale : {"C", "en_US", "cs_CZ", "de_DE", "zh_CN", "da_DK", "sv_SE", "hu_HU",
                               "lt_LT", "es_ES", "ja_JP", "fr_CA"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// The lister's order is the collator's, for texts it is given, for the
// pictures of a directory and for their full paths.
void TestDirectoryLister::sortOrder()
{
    QFETCH(QString, locale);
    const QCollator collator = collatorFor(locale);

    QStringList texts = variedNames();
    for (const QString &name : variedNames())
        texts.append(u"/photos/"_s + name.chopped(4) + u"/2001"_s);
    texts += QStringList{u"/photos"_s, u"/photos/"_s, u"/photos 2"_s, u"/photos-old"_s};
    QCOMPARE(sortedBy(locale, texts), collatorSorted(texts, collator));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : variedNames())
        touch(dir.filePath(name));
    DirectoryLister lister(collator);
    QStringList pictures;
    QVERIFY(lister.pictures(dir.path(), &pictures, nullptr));
    const QStringList expected = collatorSorted(variedNames(), collator);
    QCOMPARE(pictures, expected);

    // Full paths, appended, after the listing made for the subdirectories.
    QStringList subdirectories;
    QVERIFY(lister.subdirectories(dir.path(), &subdirectories, nullptr));
    QStringList paths{u"/elsewhere/kept.jpg"_s};
    QVERIFY(lister.appendPictures(dir.path(), u"/pics/"_s, &paths, nullptr));
    QCOMPARE(paths.size(), expected.size() + 1);
    QCOMPARE(paths.front(), u"/elsewhere/kept.jpg"_s);
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(paths.at(i + 1), u"/pics/"_s + expected.at(i));
}

void TestDirectoryLister::expectedOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one list for all extensions")
        << u"en_US"_s << QStringList{u"A.bmp"_s, u"b.JPG"_s, u"c.jpeg"_s};
    QTest::newRow("case alone: exact order")
        << u"en_US"_s << QStringList{u"A.jpg"_s, u"a.jpg"_s, u"b.jpg"_s};
    QTest::newRow("spaces and punctuation count")
        << u"en_US"_s << QStringList{u"a b.jpg"_s, u"a_b.jpg"_s, u"a-b.jpg"_s, u"ab.jpg"_s};
    QTest::newRow("digits are not numbers")
        << u"en_US"_s << QStringList{u"img1.jpg"_s, u"img10.jpg"_s, u"img9.jpg"_s};
    QTest::newRow("accents after case")
        << u"de_DE"_s << QStringList{u"apfel.jpg"_s, u"Äpfel.jpg"_s, u"Bach.jpg"_s};
    QTest::newRow("the chosen directory first")
        << u"en_US"_s << QStringList{u"/pics"_s, u"/pics/a b"_s, u"/pics/B"_s, u"/pics/b/c"_s};
    QTest::newRow("cs: ch after h")
        << u"cs_CZ"_s << QStringList{u"cesta.jpg"_s, u"hrad.jpg"_s, u"Chrudim.jpg"_s, u"ida.jpg"_s};
    QTest::newRow("da: aa after z")
        << u"da_DK"_s << QStringList{u"abe.jpg"_s, u"zebra.jpg"_s, u"Aalborg.jpg"_s};
    QTest::newRow("lt: y before j")
        << u"lt_LT"_s << QStringList{u"i.jpg"_s, u"y.jpg"_s, u"j.jpg"_s};
    QTest::newRow("C: case folded")
        << u"C"_s << QStringList{u"_x.jpg"_s, u"A.jpg"_s, u"a.jpg"_s, u"B.jpg"_s};
}

void TestDirectoryLister::expectedOrder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);

    QStringList reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(sortedBy(locale, reversed), expected);
}

// The ranks the lister learns from a collator must never change the order,
// whatever the language: random printable ASCII names, with the letter
// pairs that languages join into one letter, sorted under every locale.
void TestDirectoryLister::everyLocaleKeepsTheCollatorOrder()
{
    QRandomGenerator random(20240613);
    const QString letters = u"aAbcChdDeghiIjlLnNoOrsStyYzZ"_s;
    const QStringList pairs = {u"ch"_s, u"Ch"_s, u"aa"_s, u"Aa"_s, u"cs"_s, u"dz"_s, u"dzs"_s,
                               u"ll"_s, u"ng"_s, u"ny"_s, u"rr"_s, u"dd"_s, u"th"_s, u"zs"_s,
                               u"lj"_s, u"nj"_s, u"ie"_s, u"c'h"_s};
    QStringList names;
    for (int i = 0; i < 400; ++i) {
        QString name;
        const int parts = 1 + int(random.bounded(5));
        for (int part = 0; part < parts; ++part) {
            switch (random.bounded(4)) {
            case 0:
                name += pairs.at(random.bounded(int(pairs.size())));
                break;
            case 1:
                name += QChar(char16_t(0x20 + random.bounded(0x5f)));
                break;
            default:
                name += letters.at(random.bounded(int(letters.size())));
                break;
            }
        }
        names.append(name);
    }

    QSet<QString> seen;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString name = locale.bcp47Name();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList sorted = names;
        DirectoryLister(collator).sort(&sorted);
        QVERIFY2(sorted == collatorSorted(names, collator), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestDirectoryLister)
#include "test_directorylister.moc"
