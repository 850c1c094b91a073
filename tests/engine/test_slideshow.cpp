// The show and its presentation on real directories, with a loader that
// counts its calls instead of decoding: scanning, showing, navigation,
// the timer, the interval, languages, the views and the directory history.

#include "directoryhistory.h"
#include "immediatepictures.h"
#include "placement.h"
#include "playlistscan.h"
#include "presentation.h"
#include "slideshow.h"
#include "testhelpers.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads every file as a 400 x 300 picture, except names containing "bad".
struct CountingLoader
{
    QStringList loaded;

    ImmediatePictures::Loader loader()
    {
        return [this](const QString &path) {
            loaded.append(path);
            if (path.contains("bad"))
                return LoadResult::failure("broken");
            return LoadResult{std::make_shared<FakePicture>(), {}};
        };
    }
};

// A source whose pictures arrive when the test says: it keeps what was
// asked, and hands it over on deliver.
class DeferredPictures : public PictureSource
{
public:
    void request(const QString &path, QSize, Arrival arrival) override { asked.append({path, std::move(arrival)}); }
    void withdraw() override { ++withdrawn; }
    void prefetch(const QString &path, QSize) override { ahead << path; }
    void forget() override { ++forgotten; }
    void prepare(const PicturePtr &, QSize, Ready) override {}
    void prepareNextFrame(const PicturePtr &, QSize, FrameReady) override {}

    // The picture (or failure, for "bad" names) of the request made
    // requestsAgo requests before the last.
    void deliver(int requestsAgo = 0, QSize size = QSize(400, 300))
    {
        const auto &[path, arrival] = asked[asked.size() - 1 - requestsAgo];
        arrival(path, path.contains("bad") ? LoadResult::failure("broken")
                                           : LoadResult{std::make_shared<FakePicture>(size), {}});
    }

    QList<std::pair<QString, Arrival>> asked;
    QStringList ahead;
    int withdrawn = 0;
    int forgotten = 0;
};

// A show and its presentation, made as the program makes them.
struct Shown
{
    explicit Shown(PictureSource &pictures, std::uint32_t randomSeed = 1)
        : show(pictures, randomSeed), presentation(show, pictures)
    {
    }
    Slideshow show;
    Presentation presentation;
};

} // namespace

class TestSlideshow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void scanOrderAndFiltering_data();
    void scanOrderAndFiltering();
    void subDirCountGoesOn();
    void scanTellsEveryStep();
    void progressReachesFullScreen();
    void emptyDirectory();
    void unreadableDirectory();
    void statusLine_data();
    void statusLine();
    void navigationWraps();
    void playPauseDoesNotReload();
    void badFile();
    void picturesArriveLater();
    void pictureIsToldOnceWithItsPlace();
    void timerAdvances();
    void randomWithOnePicture();
    void randomOrderFollowsTheSeed();
    void interval();
    void languageSwitch();
    void startUp();
    void startUpWithoutSwitches();
    void startAtAPictureFile();
    void fullScreenSwitches();
    void rulesOfWhatIsOnScreen_data();
    void rulesOfWhatIsOnScreen();
    void placementFollowsFrame();
    void prefetchesWhatComesNext();
    void directoryHistory_data();
    void directoryHistory();
    void typedDirectories();

private:
    // Starts a show on dir, in English unless asked.
    void start(Shown &s, const QString &dir, const QStringList &extra = {}, bool chinese = false);

    std::unique_ptr<QTemporaryDir> m_dir;
    CountingLoader m_loader;
    std::optional<ImmediatePictures> m_pictures;
};

void TestSlideshow::initTestCase()
{
    useEnglish();
}

void TestSlideshow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_loader.loaded.clear();
    m_pictures.emplace(m_loader.loader());
}

void TestSlideshow::start(Shown &s, const QString &dir, const QStringList &extra, bool chinese)
{
    s.presentation.setMainFrameSize(QSize(661, 430));
    s.presentation.setFullFrameSize(QSize(1024, 768));
    s.presentation.start(QStringList{"/d:" + dir} + extra, "/", chinese, {"/"});
}

void TestSlideshow::scanOrderAndFiltering_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<QString>("dirSuffix");
    QTest::addColumn<QStringList>("expected");

    const QStringList mixed{"b.JPG", "A.bmp", "c.jpeg", "notes.txt", "d.png", "e.Emf", "f.WMF", "g.jpgx",
                            ".hidden.jpg", "sub/h.jpg", ".secret/i.jpg", "sub/.j.jpg", "sub/deeper/k.bmp"};
    QTest::newRow("one sorted list for every pattern")
        << mixed << false << ""
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "d.png", "e.Emf", "f.WMF"};
    QTest::newRow("trailing delimiter gives the same paths")
        << mixed << false << "/"
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "d.png", "e.Emf", "f.WMF"};
    QTest::newRow("subdirectories, hidden ones skipped")
        << mixed << true << ""
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "d.png", "e.Emf", "f.WMF", "sub/h.jpg", "sub/deeper/k.bmp"};
    QTest::newRow("case-insensitive, not by code")
        << QStringList{"Zeta.jpg", "alpha.jpg", "Beta.jpg", "10.jpg", "9.jpg"} << false << ""
        << QStringList{"10.jpg", "9.jpg", "alpha.jpg", "Beta.jpg", "Zeta.jpg"};
    QTest::newRow("directory order: a prefix sorts first")
        << QStringList{"b/x.jpg", "a/y.jpg", "a b/z.jpg", "top.jpg"} << true << ""
        << QStringList{"top.jpg", "a/y.jpg", "a b/z.jpg", "b/x.jpg"};
}

void TestSlideshow::scanOrderAndFiltering()
{
    QFETCH(QStringList, files);
    QFETCH(bool, subDirs);
    QFETCH(QString, dirSuffix);
    QFETCH(QStringList, expected);
    for (const QString &file : files)
        touch(m_dir->filePath(file));
    QVERIFY(QDir(m_dir->path()).mkpath("emptysub"));

    Shown s(*m_pictures);
    start(s, m_dir->path() + dirSuffix, subDirs ? QStringList{"/s"} : QStringList{});

    QStringList expectedPaths;
    for (const QString &name : expected)
        expectedPaths << m_dir->path() + '/' + name;
    QCOMPARE(s.show.PicList(), expectedPaths);
    QCOMPARE(s.show.CurrentIndex(), 0);
    QVERIFY(s.show.Playing());
    QCOMPARE(s.show.LastShown(), expectedPaths.first());
    QCOMPARE(s.show.DirList().first(), m_dir->path() + dirSuffix);
}

void TestSlideshow::subDirCountGoesOn()
{
    for (const char *dir : {"a", "b", "c", "a/d", "a/d/e"})
        QVERIFY(QDir(m_dir->path()).mkpath(dir));
    touch(m_dir->filePath("a/d/e/x.jpg"));

    Shown s(*m_pictures);
    start(s, m_dir->path(), {"/s"});
    QCOMPARE(s.show.SubDirCount(), 5);
    QCOMPARE(s.show.DirList().size(), 6);
    QSignalSpy status(&s.presentation, &Presentation::statusLineChanged);
    s.show.Rescan(s.show.CurDir());
    QCOMPARE(s.show.SubDirCount(), 10);
    QStringList written;
    for (const auto &args : status)
        written << args.first().toString();
    QVERIFY(written.contains(QStringLiteral("Reading 10 directories. Please wait...")));
    QCOMPARE(s.show.PicList(), QStringList{m_dir->filePath("a/d/e/x.jpg")});
    // Another show counts from nothing.
    Shown other(*m_pictures);
    start(other, m_dir->path(), {"/s"});
    QCOMPARE(other.show.SubDirCount(), 5);
}

// The scan on its own: what it reads, what it counts, what it returns.
void TestSlideshow::scanTellsEveryStep()
{
    for (const char *file : {"b/y.jpg", "a/x.jpg", "a/notes.txt", "z.jpg"})
        touch(m_dir->filePath(file));
    QStringList listed;
    QStringList told;
    ScanObserver observer;
    observer.listing = [&](const QString &directory) { listed << directory; };
    observer.progress = [&](ScanStage stage, int count, bool last) {
        const char *what = stage == ScanStage::Directories ? "dirs" : "files";
        told << QStringLiteral("%1 %2%3").arg(what).arg(count).arg(last ? " last" : "");
    };
    const QString root = m_dir->path();
    const QCollator collator{QLocale()};

    ScanResult found = scanPlaylist(root, true, collator, observer);
    QCOMPARE(found.dirList, QStringList({root, root + "/a", root + "/b"}));
    QCOMPARE(found.picList, QStringList({root + "/z.jpg", root + "/a/x.jpg", root + "/b/y.jpg"}));
    QCOMPARE(found.subDirCount, 2);
    QCOMPARE(found.error, QString());
    // Subdirectories as the file system gives them, then the pictures
    // directory by directory.
    QCOMPARE(listed.size(), 6);
    QCOMPARE(listed.mid(3), found.dirList);
    QCOMPARE(told, QStringList({"dirs 1", "dirs 2", "dirs 2 last", "files 1", "files 2", "files 3", "files 3 last"}));

    // Without subdirectories only the root is read; a root that cannot be
    // read gives its reason and nothing else.
    listed.clear();
    told.clear();
    found = scanPlaylist(root, false, collator, observer);
    QCOMPARE(found.picList, QStringList{root + "/z.jpg"});
    QCOMPARE(listed, QStringList{root});
    QCOMPARE(found.subDirCount, 0);
    told.clear();
    found = scanPlaylist(root + "/gone", true, collator, observer);
    QVERIFY(!found.error.isEmpty());
    QCOMPARE(found.dirList, QStringList{root + "/gone"});
    QVERIFY(found.picList.isEmpty());
    QVERIFY(told.isEmpty());
}

// The scan's progress is written to the status line and, in full-screen
// mode, to the full-screen line; the last texts of a scan are always
// written, however quick it was.
void TestSlideshow::progressReachesFullScreen()
{
    for (const char *file : {"a/x.jpg", "b/y.jpg", "z.jpg"})
        touch(m_dir->filePath(file));
    for (const bool full : {false, true}) {
        Shown s(*m_pictures);
        s.presentation.setFullFrameSize(QSize(1024, 768));
        QSignalSpy status(&s.presentation, &Presentation::statusLineChanged);
        QSignalSpy lines(&s.presentation, &Presentation::fullLineChanged);
        QSignalSpy scanning(&s.show, &Slideshow::scanningChanged);
        s.presentation.start(QStringList{"/s", "/d:" + m_dir->path()} + (full ? QStringList{"/f"} : QStringList{}),
                             "/", false, {"/"});
        const QString directories = QStringLiteral("Reading 2 directories. Please wait...");
        const QString files = QStringLiteral("Reading 3 files. Please wait...");
        QStringList written, onFullScreen;
        for (const auto &args : status)
            written << args.first().toString();
        for (const auto &args : lines)
            onFullScreen << args.first().toString();
        QVERIFY(written.contains(directories));
        QVERIFY(written.contains(files));
        QCOMPARE(onFullScreen.contains(directories), full);
        QCOMPARE(onFullScreen.contains(files), full);
        // Then the first picture's line replaces them.
        QVERIFY(s.presentation.statusLine().startsWith("Playing "));
        // The scan said when it began and ended, once each.
        QCOMPARE(scanning.size(), 2);
        QCOMPARE(scanning[0].first().toBool(), true);
        QCOMPARE(scanning[1].first().toBool(), false);
    }
}

void TestSlideshow::emptyDirectory()
{
    touch(m_dir->filePath("readme.txt"));
    Shown s(*m_pictures);
    start(s, m_dir->path(), {"/r"});

    QVERIFY(s.show.PicList().isEmpty());
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(s.presentation.fullMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(s.presentation.fullLine(), QString());
    QVERIFY(s.presentation.statusLine().startsWith("Welcome to Vistrel 1.00."));
    QVERIFY(!s.show.Playing());
    QVERIFY(!s.show.playControlsEnabled());
    QVERIFY(!s.show.randomOrder());
    QCOMPARE(s.show.chosenPlayState(), Slideshow::PlayState::Paused);
    QVERIFY(!s.show.timerActive());
    QVERIFY(!s.presentation.mainPicture());

    // Play, Next and Previous have nothing to act on.
    s.show.PlayPause();
    s.show.Next();
    s.show.Previous();
    QVERIFY(!s.show.Playing());
    QVERIFY(m_loader.loaded.isEmpty());
}

// A directory that cannot be read is reported once, and the show ends up
// as after a scan that found nothing.
void TestSlideshow::unreadableDirectory()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path());
    QVERIFY(s.show.Playing());

    QSignalSpy errors(&s.presentation, &Presentation::errorReported);
    s.show.Rescan(m_dir->filePath("gone"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().first().toString().contains(m_dir->filePath("gone")));
    QVERIFY(s.show.PicList().isEmpty());
    QVERIFY(!s.show.Playing());
    QVERIFY(!s.show.playControlsEnabled());
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(s.show.CurDir(), m_dir->filePath("gone"));
}

void TestSlideshow::statusLine_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("playing");
    QTest::addColumn<QString>("paused");
    QTest::newRow("English") << false << "Playing %1/a.jpg (1/12)" << "Paused @ %1/b.jpg (2/12)";
    QTest::newRow("Chinese") << true << "正在播放%1/a.jpg (1/12)" << "正在暂停%1/b.jpg (2/12)";
}

void TestSlideshow::statusLine()
{
    QFETCH(bool, chinese);
    for (char c = 'a'; c < 'a' + 12; ++c)
        touch(m_dir->filePath(QStringLiteral("%1.jpg").arg(c)));
    Shown s(*m_pictures);
    start(s, m_dir->path(), {}, chinese);

    QFETCH(QString, playing);
    QCOMPARE(s.presentation.statusLine(), playing.arg(m_dir->path()));
    QCOMPARE(s.presentation.fullLine(), s.presentation.statusLine());
    s.show.Next();
    QFETCH(QString, paused);
    QCOMPARE(s.presentation.statusLine(), paused.arg(m_dir->path()));

    while (s.show.CurrentIndex() != 11)
        s.show.Next();
    QVERIFY(s.presentation.statusLine().endsWith("(12/12)"));
}

void TestSlideshow::navigationWraps()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_dir->filePath(name));
    Shown s(*m_pictures);
    start(s, m_dir->path());
    QVERIFY(s.show.Playing());
    QCOMPARE(s.show.chosenPlayState(), Slideshow::PlayState::Playing);

    s.show.Previous();
    QCOMPARE(s.show.CurrentIndex(), 2);
    QVERIFY(!s.show.Playing());
    QCOMPARE(s.show.chosenPlayState(), Slideshow::PlayState::Paused);
    s.show.Next();
    QCOMPARE(s.show.CurrentIndex(), 0);
    s.show.Next();
    QCOMPARE(s.show.CurrentIndex(), 1);
    QVERIFY(!s.show.Playing());
    // A paused tick only rewrites the full-screen line.
    s.show.StepInterval(+1);
    s.show.TimerShowTimer();
    QCOMPARE(s.show.CurrentIndex(), 1);
    QCOMPARE(s.presentation.fullLine(), s.presentation.statusLine());
}

void TestSlideshow::playPauseDoesNotReload()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path());
    QCOMPARE(m_loader.loaded.size(), 1);
    s.show.PlayPause();
    QVERIFY(!s.show.Playing());
    QVERIFY(s.presentation.statusLine().startsWith("Paused @ "));
    s.show.PlayPause();
    QVERIFY(s.show.Playing());
    s.show.ShowCurrent();
    QCOMPARE(m_loader.loaded.size(), 1);
}

void TestSlideshow::badFile()
{
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("b-bad.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path());
    QVERIFY(s.presentation.mainPicture());

    s.show.TimerShowTimer();
    QCOMPARE(s.show.CurrentIndex(), 1);
    QVERIFY(s.show.Playing());
    QVERIFY(!s.presentation.mainPicture());
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("This is a bad image file."));
    QCOMPARE(s.presentation.fullMessage(), s.presentation.mainMessage());
    QVERIFY(s.presentation.statusLine().contains("b-bad.jpg (2/2)"));
    QVERIFY(s.show.LastShown().isEmpty());
    QVERIFY(s.show.timerActive());

    // Back to the good file: it must be read again, since no picture is shown.
    s.show.TimerShowTimer();
    QCOMPARE(s.show.CurrentIndex(), 0);
    QVERIFY(s.presentation.mainPicture());
    QCOMPARE(s.presentation.mainMessage(), QString());
    QCOMPARE(m_loader.loaded.count(m_dir->filePath("a.jpg")), 2);
}

// The show's thread never waits: showing asks for the picture and returns;
// the rest of the steps run when it arrives. Until then the views show
// what they showed and the timer stays off; a picture that arrives after
// the show moved on is dropped.
void TestSlideshow::picturesArriveLater()
{
    for (const char *name : {"a.jpg", "b.jpg", "c-bad.jpg", "d.jpg"})
        touch(m_dir->filePath(name));
    const auto path = [&](const char *name) { return m_dir->filePath(name); };
    DeferredPictures pictures;
    Shown s(pictures);
    Slideshow &show = s.show;
    const Presentation &view = s.presentation;
    start(s, m_dir->path());
    QVERIFY(view.statusLine().endsWith("a.jpg (1/4)"));
    QVERIFY(show.awaitingPicture());
    QVERIFY(!view.mainPicture());
    QVERIFY(show.LastShown().isEmpty());
    QVERIFY(!show.timerActive());

    pictures.deliver();
    const PicturePtr a = view.mainPicture();
    QVERIFY(a);
    QCOMPARE(show.LastShown(), path("a.jpg"));
    QVERIFY(!show.awaitingPicture());
    QVERIFY(show.timerActive());
    QCOMPARE(pictures.ahead, QStringList{path("b.jpg")});

    // Asked, not yet here: the status line names it, the picture is a's,
    // and nothing (a resize neither) starts the timer.
    show.TimerShowTimer();
    QVERIFY(view.statusLine().endsWith("b.jpg (2/4)"));
    QCOMPARE(view.mainPicture(), a);
    QCOMPARE(show.LastShown(), path("a.jpg"));
    s.presentation.setMainFrameSize(QSize(500, 400));
    QVERIFY(!show.timerActive());

    // Moved on before it came: b, arriving late, is dropped.
    show.Next();
    QVERIFY(view.statusLine().endsWith("c-bad.jpg (3/4)"));
    pictures.deliver(1);
    QCOMPARE(view.mainPicture(), a);
    QVERIFY(show.awaitingPicture());
    pictures.deliver();
    QVERIFY(!view.mainPicture());
    QCOMPARE(view.mainMessage(), QStringLiteral("This is a bad image file."));
    QVERIFY(show.LastShown().isEmpty());
    QVERIFY(show.timerActive());

    // Back to the picture shown while another is on its way: what was asked
    // is withdrawn, and drops if it comes anyway.
    show.Next();
    pictures.deliver();
    const PicturePtr d = view.mainPicture();
    show.Next();
    QVERIFY(show.awaitingPicture());
    show.Previous();
    QVERIFY(!show.awaitingPicture());
    QCOMPARE(pictures.withdrawn, 1);
    QVERIFY(show.timerActive());
    pictures.deliver(1);
    QCOMPARE(view.mainPicture(), d);
    QVERIFY(view.statusLine().endsWith("d.jpg (4/4)"));

    // A rescan forgets everything asked before it.
    show.Next();
    const int forgotten = pictures.forgotten;
    const qsizetype before = pictures.asked.size();
    show.Rescan(show.CurDir());
    QCOMPARE(pictures.forgotten, forgotten + 1);
    pictures.deliver(int(pictures.asked.size() - before));
    QVERIFY(show.awaitingPicture());
    QCOMPARE(view.mainPicture(), d);
}

// A view is told of a new picture once, and then its place is already the
// new picture's: it never draws the picture at the place of the one before.
void TestSlideshow::pictureIsToldOnceWithItsPlace()
{
    for (const char *name : {"a.jpg", "b.jpg"})
        touch(m_dir->filePath(name));
    for (const bool full : {false, true}) {
        DeferredPictures pictures;
        Shown s(pictures);
        start(s, m_dir->path(), full ? QStringList{"/f"} : QStringList{});
        s.presentation.settle();
        pictures.deliver(0, QSize(400, 300));

        QList<QRect> toldMain, toldFull;
        connect(&s.presentation, &Presentation::mainPictureChanged, this,
                [&] { toldMain << s.presentation.mainPictureRect(); });
        connect(&s.presentation, &Presentation::fullPictureChanged, this,
                [&] { toldFull << s.presentation.fullPictureRect(); });
        s.show.Next();
        pictures.deliver(0, QSize(100, 50));
        QCOMPARE(toldMain, QList<QRect>{placePicture(QSize(100, 50), QSize(661, 430))});
        QCOMPARE(toldFull.size(), full ? 1 : 0);
        if (full)
            QCOMPARE(toldFull.first(), placePicture(QSize(100, 50), QSize(1024, 768)));
    }
}

void TestSlideshow::timerAdvances()
{
    for (const char *name : {"a.jpg", "b.jpg"})
        touch(m_dir->filePath(name));
    Shown s(*m_pictures);
    start(s, m_dir->path(), {"/i:1"});
    s.presentation.firstShown();
    QCOMPARE(s.show.timerInterval(), 1000);
    QVERIFY(s.show.timerActive());
    // The real timer drives the show.
    QTRY_COMPARE_WITH_TIMEOUT(s.show.CurrentIndex(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(s.show.CurrentIndex(), 0, 5000);
}

void TestSlideshow::randomWithOnePicture()
{
    touch(m_dir->filePath("only.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path(), {"/r"});
    QVERIFY(s.show.randomOrder());
    for (int i = 0; i < 5; ++i) {
        s.show.TimerShowTimer();
        QCOMPARE(s.show.CurrentIndex(), 0);
    }
    QCOMPARE(m_loader.loaded.size(), 1);
}

// Random order: each tick shows the picture after the place of the
// generator's next pick. The same seed gives the same show (the minimal
// standard generator's picks from 1 are pinned); another seed, another.
void TestSlideshow::randomOrderFollowsTheSeed()
{
    for (char c = 'a'; c < 'a' + 10; ++c)
        touch(m_dir->filePath(QStringLiteral("%1.jpg").arg(c)));
    const auto picks = [&](std::uint32_t seed) {
        Shown s(*m_pictures, seed);
        start(s, m_dir->path(), {"/r"});
        QList<int> picks;
        for (int i = 0; i < 20; ++i) {
            s.show.TimerShowTimer();
            picks.append(s.show.CurrentIndex());
        }
        return picks;
    };
    const QList<int> fromOne{2, 5, 7, 8, 2, 4, 2, 6, 2, 2, 2, 8, 8, 0, 4, 0, 0, 5, 4, 6};
    QCOMPARE(picks(1), fromOne);
    QCOMPARE(picks(1), fromOne);
    QCOMPARE_NE(picks(2), fromOne);
    QCOMPARE_NE(picks(RandomSource::clockSeed()), fromOne);
}

void TestSlideshow::interval()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path(), {"/i:119"});
    QCOMPARE(s.show.interval(), 119);
    QCOMPARE(s.show.timerInterval(), 3000); // until the main view is first shown
    s.presentation.firstShown();
    QCOMPARE(s.show.timerInterval(), 119000);

    s.show.StepInterval(+1);
    QCOMPARE(s.show.interval(), 120);
    QCOMPARE(s.presentation.fullLine(), QStringLiteral("Setting interval to 120 second(s)"));
    s.show.StepInterval(+1);
    QCOMPARE(s.show.interval(), 120);
    QCOMPARE(s.show.timerInterval(), 120000);

    s.show.setInterval(0);
    QCOMPARE(s.show.interval(), 1);
    s.show.StepInterval(-1);
    QCOMPARE(s.show.interval(), 1);
    QCOMPARE(s.show.timerInterval(), 1000);
    // The status line is left alone.
    QVERIFY(s.presentation.statusLine().startsWith("Playing "));

    s.presentation.switchLanguage();
    s.show.StepInterval(+1);
    QCOMPARE(s.presentation.fullLine(), QStringLiteral("设置间隔为2秒"));
}

void TestSlideshow::languageSwitch()
{
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("b-bad.jpg"));
    Shown s(*m_pictures);
    QSignalSpy language(&s.presentation, &Presentation::languageChanged);
    start(s, m_dir->path());
    QCOMPARE(language.size(), 1);
    QCOMPARE(language.last().first().toBool(), false);

    // On a picture: the welcome line replaces the status line; no message appears.
    s.presentation.switchLanguage();
    QVERIFY(s.presentation.Chinese());
    QCOMPARE(language.last().first().toBool(), true);
    QVERIFY(s.presentation.statusLine().startsWith(QStringLiteral("欢迎使用Vistrel 版本1.00 ")));
    QCOMPARE(s.presentation.mainMessage(), QString());

    // On the bad-file message: it becomes the no-pictures text of the new language.
    s.show.Next();
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("该图像文件不能读。"));
    s.presentation.switchLanguage();
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(s.presentation.fullMessage(), QStringLiteral("No Images to show"));
    s.presentation.switchLanguage();
    QCOMPARE(s.presentation.mainMessage(), QStringLiteral("该目录没有图片要显示"));
}

void TestSlideshow::startUp()
{
    touch(m_dir->filePath("Pics/a.jpg"));
    touch(m_dir->filePath("Pics/sub/b.jpg"));
    Shown s(*m_pictures);
    Presentation &view = s.presentation;
    view.setFullFrameSize(QSize(1024, 768));
    view.start({"/F", "/S", "/R", "/d:" + m_dir->filePath("Pics"), "/i:$1E"}, m_dir->path(), false,
               {"/", "/media/usb"});

    QCOMPARE(s.show.CurDir(), m_dir->filePath("Pics"));
    QCOMPARE(view.dirText(), s.show.CurDir());
    QVERIFY(view.fullScreen());
    QVERIFY(s.show.subDirs());
    QVERIFY(s.show.randomOrder());
    QCOMPARE(s.show.interval(), 30);
    QCOMPARE(s.show.PicList().size(), 2);
    QVERIFY(view.dirItems().contains(s.show.CurDir()));
    QVERIFY(view.dirItems().contains("/media/usb"));

    // Both views stand until start-up settles on the full-screen one.
    QVERIFY(view.mainVisible());
    QVERIFY(view.fullVisible());
    view.firstShown();
    QCOMPARE(s.show.timerInterval(), 30000);
    view.settle();
    QVERIFY(!view.mainVisible());
    QVERIFY(view.fullVisible());
    QCOMPARE(view.fullPicture(), view.mainPicture());
    QCOMPARE(view.fullPictureRect(), QRect(312, 234, 400, 300));
}

// "/d:" naming a picture (a file manager's "Open with") starts the show in
// its folder at that picture; a file of no picture kind is ignored as a
// missing directory is, and a later directory wins over a picture.
void TestSlideshow::startAtAPictureFile()
{
    for (const char *name : {"Pics/a.jpg", "Pics/b.png", "Pics/c.gif", "Pics/notes.txt"})
        touch(m_dir->filePath(name));
    Shown s(*m_pictures);
    s.presentation.start({"/d:" + m_dir->filePath("Pics/b.png")}, m_dir->path(), false, {"/"});
    QCOMPARE(s.show.CurDir(), m_dir->filePath("Pics"));
    QCOMPARE(s.show.PicList().size(), 3);
    QCOMPARE(s.show.CurrentIndex(), 1);
    QVERIFY(s.presentation.statusLine().endsWith(QStringLiteral("Pics/b.png (2/3)")));

    Shown text(*m_pictures);
    text.presentation.start({"/d:" + m_dir->filePath("Pics/notes.txt")}, m_dir->path(), false, {"/"});
    QCOMPARE(text.show.CurDir(), m_dir->path());

    Shown later(*m_pictures);
    later.presentation.start({"/d:" + m_dir->filePath("Pics/c.gif"), "/d:" + m_dir->path()}, "/", false, {"/"});
    QCOMPARE(later.show.CurDir(), m_dir->path());
    QCOMPARE(later.show.CurrentIndex(), 0);
}

void TestSlideshow::startUpWithoutSwitches()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    s.presentation.start({}, m_dir->path(), true, {"/"});
    QCOMPARE(s.show.CurDir(), m_dir->path());
    QVERIFY(s.presentation.Chinese());
    QVERIFY(s.presentation.statusLine().startsWith(QStringLiteral("正在播放")));
    s.presentation.settle();
    QVERIFY(s.presentation.mainVisible());
    QVERIFY(!s.presentation.fullVisible());
}

void TestSlideshow::fullScreenSwitches()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    Presentation &view = s.presentation;
    start(s, m_dir->path());
    view.settle();
    s.show.PlayPause();

    view.setFullScreen(true);
    QVERIFY(!view.mainVisible());
    QVERIFY(view.fullVisible());
    QCOMPARE(view.fullPicture(), view.mainPicture());
    QVERIFY(view.fullLine().startsWith("Paused @ "));

    view.leaveFullScreen();
    QVERIFY(!view.fullScreen());
    QVERIFY(view.mainVisible());
    QVERIFY(!view.fullVisible());
    QVERIFY(!view.fullPicture());

    view.setFullScreen(true);
    QVERIFY(view.fullScreen());
    QVERIFY(view.fullVisible());
    view.setFullScreen(false);
    QVERIFY(!view.fullScreen());
    QVERIFY(!view.fullPicture());
    QVERIFY(view.mainVisible());
    // No switch reads the file again.
    QCOMPARE(m_loader.loaded.size(), 1);
}

void TestSlideshow::rulesOfWhatIsOnScreen_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("subDirsSwitchable");
    QTest::addColumn<bool>("holdsScreenSaver");
    QTest::newRow("window, playing") << false << false << false << true << false;
    QTest::newRow("window, paused") << false << true << false << true << false;
    QTest::newRow("full screen, playing") << true << false << false << false << true;
    QTest::newRow("full screen, paused") << true << true << false << false << false;
    QTest::newRow("full screen, held still") << true << false << true << false << false;
}

// What may happen depends on the view on screen: no subdirectory switch
// (and so no rescan) from full screen, and the screen saver held off only
// while a show plays there.
void TestSlideshow::rulesOfWhatIsOnScreen()
{
    QFETCH(bool, fullScreen);
    QFETCH(bool, pause);
    QFETCH(bool, held);
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("sub/b.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path(), fullScreen ? QStringList{"/f"} : QStringList{});
    s.presentation.settle();
    if (pause)
        s.show.PlayPause();
    if (held)
        s.show.holdStill();

    QTEST(s.presentation.subDirsSwitchable(), "subDirsSwitchable");
    QTEST(s.presentation.holdsScreenSaver(), "holdsScreenSaver");
    QFETCH(bool, subDirsSwitchable);
    s.presentation.setSubDirs(true);
    QCOMPARE(s.show.subDirs(), subDirsSwitchable);
    QCOMPARE(s.show.PicList().size(), subDirsSwitchable ? 2 : 1);
}

void TestSlideshow::placementFollowsFrame()
{
    touch(m_dir->filePath("a.jpg"));
    Shown s(*m_pictures);
    start(s, m_dir->path());
    QCOMPARE(s.presentation.mainPictureRect(), QRect(130, 65, 400, 300));
    s.presentation.setMainFrameSize(QSize(200, 300));
    // 4/3 held in double is a hair low, so the offset truncates to 74.
    QCOMPARE(s.presentation.mainPictureRect(), QRect(0, 74, 200, 150));
}

// While a picture shows, the one the next tick will show is asked for
// ahead; drawing the random pick ahead does not change the picks.
void TestSlideshow::prefetchesWhatComesNext()
{
    for (char c = 'a'; c < 'a' + 6; ++c)
        touch(m_dir->filePath(QStringLiteral("%1.jpg").arg(c)));

    Shown s(*m_pictures);
    start(s, m_dir->path());
    QCOMPARE(m_pictures->forgotten, 1);
    QCOMPARE(m_pictures->ahead, QStringList({m_dir->filePath("b.jpg")}));
    s.show.TimerShowTimer();
    QCOMPARE(m_pictures->ahead.last(), m_dir->filePath("c.jpg"));
    s.show.Previous();
    QCOMPARE(m_pictures->ahead.last(), m_dir->filePath("b.jpg"));

    // Random order: each tick shows the picture asked for ahead.
    ImmediatePictures pictures(m_loader.loader());
    Shown random(pictures);
    start(random, m_dir->path(), {"/r"});
    for (int i = 0; i < 12; ++i) {
        const QString before = random.show.LastShown();
        const QString expected = pictures.ahead.isEmpty() ? QString() : pictures.ahead.last();
        random.show.TimerShowTimer();
        // The same picture again is not asked for: it is shown already.
        if (random.show.LastShown() != before)
            QCOMPARE(random.show.LastShown(), expected);
    }
}

void TestSlideshow::directoryHistory_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("seeded in order, duplicates kept")
        << "/" << QStringList{"/media/usb", "/"} << QStringList{} << QStringList{"/", "/", "/media/usb"};
    QTest::newRow("a directory taken merges the duplicates")
        << "/" << QStringList{"/"} << QStringList{"/home"} << QStringList{"/", "/home"};
    QTest::newRow("taken twice, listed once")
        << "/" << QStringList{} << QStringList{"/pics", "/pics"} << QStringList{"/", "/pics"};
    QTest::newRow("case ignored in the order, not in the names")
        << "/b" << QStringList{"/"} << QStringList{"/Pics", "/pics", "/A"}
        << QStringList{"/", "/A", "/b", "/Pics", "/pics"};
}

void TestSlideshow::directoryHistory()
{
    QFETCH(QString, start);
    QFETCH(QStringList, roots);
    QFETCH(QStringList, taken);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    DirectoryHistory history(collator);
    history.seed(start, roots);
    for (const QString &directory : taken)
        history.take(directory);
    QTEST(history.entries(), "expected");
}

// A typed directory is taken only if it exists; an entry picked from the
// history is scanned unchecked; either way the scan reads the text typed.
void TestSlideshow::typedDirectories()
{
    touch(m_dir->filePath("a/x.jpg"));
    touch(m_dir->filePath("b/y.jpg"));
    Shown s(*m_pictures);
    Presentation &view = s.presentation;
    start(s, m_dir->filePath("a"));
    QSignalSpy items(&view, &Presentation::dirItemsChanged);

    view.setDirText(m_dir->filePath("nowhere"));
    QVERIFY(!view.takeDirText());
    QCOMPARE(view.dirText(), m_dir->filePath("a"));
    QCOMPARE(items.size(), 0);

    view.setDirText(m_dir->filePath("b"));
    QVERIFY(view.takeDirText());
    QCOMPARE(s.show.CurDir(), m_dir->filePath("b"));
    QCOMPARE(s.show.PicList(), QStringList{m_dir->filePath("b/y.jpg")});
    QVERIFY(view.dirItems().contains(m_dir->filePath("b")));
    QCOMPARE(items.size(), 1);

    // Typed, "~" stands for the home directory.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_dir->path().toUtf8());
    view.setDirText("~/a");
    const bool tookHome = view.takeDirText();
    qputenv("HOME", home);
    QVERIFY(tookHome);
    QCOMPARE(s.show.CurDir(), m_dir->filePath("a"));
    QCOMPARE(view.dirText(), m_dir->filePath("a"));

    view.pickDirectory(m_dir->filePath("gone"));
    QCOMPARE(s.show.CurDir(), m_dir->filePath("gone"));
    QVERIFY(!view.dirItems().contains(m_dir->filePath("gone")));

    // Switching subdirectories scans what is typed, taken or not.
    view.setDirText(m_dir->path());
    view.setSubDirs(true);
    QCOMPARE(s.show.CurDir(), m_dir->path());
    QCOMPARE(s.show.PicList().size(), 2);
}

QTEST_MAIN(TestSlideshow)
#include "test_slideshow.moc"
