// The slideshow's state machine on real directories, with a loader that
// counts its calls instead of decoding: scanning, showing, navigation,
// the timer, the interval, languages and the window switches.

#include "immediatepictures.h"
#include "playlistscan.h"
#include "randomsource.h"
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

    // The picture (or failure, for "bad" names) of the request made
    // requestsAgo requests before the last.
    void deliver(int requestsAgo = 0)
    {
        const auto &[path, arrival] = asked[asked.size() - 1 - requestsAgo];
        arrival(path, path.contains("bad") ? LoadResult::failure("broken")
                                           : LoadResult{std::make_shared<FakePicture>(), {}});
    }

    QList<std::pair<QString, Arrival>> asked;
    QStringList ahead;
    int withdrawn = 0;
    int forgotten = 0;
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
    void timerAdvances();
    void randomWithOnePicture();
    void randomIsRepeatable();
    void interval();
    void languageSwitch();
    void startUp();
    void startUpWithoutSwitches();
    void fullScreenSwitches();
    void rulesOfWhatIsOnScreen_data();
    void rulesOfWhatIsOnScreen();
    void placementFollowsFrame();
    void prefetchesWhatComesNext();

private:
    // Starts a slideshow on dir, in English unless asked.
    void start(Slideshow &show, const QString &dir, const QStringList &extra = {}, bool chinese = false);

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

void TestSlideshow::start(Slideshow &show, const QString &dir, const QStringList &extra, bool chinese)
{
    show.setMainFrameSize(QSize(661, 430));
    show.setFullFrameSize(QSize(1024, 768));
    show.FormCreate(QStringList{"/d:" + dir} + extra, "/", chinese, {"/"});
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
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "e.Emf", "f.WMF"};
    QTest::newRow("trailing delimiter gives the same paths")
        << mixed << false << "/"
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "e.Emf", "f.WMF"};
    QTest::newRow("subdirectories, hidden ones skipped")
        << mixed << true << ""
        << QStringList{"A.bmp", "b.JPG", "c.jpeg", "e.Emf", "f.WMF", "sub/h.jpg", "sub/deeper/k.bmp"};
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

    Slideshow show(*m_pictures);
    start(show, m_dir->path() + dirSuffix, subDirs ? QStringList{"/s"} : QStringList{});

    QStringList expectedPaths;
    for (const QString &name : expected)
        expectedPaths << m_dir->path() + '/' + name;
    QCOMPARE(show.PicList(), expectedPaths);
    QCOMPARE(show.CurrentIndex(), 0);
    QVERIFY(show.Playing());
    QCOMPARE(show.LastShown(), expectedPaths.first());
    QCOMPARE(show.DirList().first(), m_dir->path() + dirSuffix);
}

void TestSlideshow::subDirCountGoesOn()
{
    for (const char *dir : {"a", "b", "c", "a/d", "a/d/e"})
        QVERIFY(QDir(m_dir->path()).mkpath(dir));
    touch(m_dir->filePath("a/d/e/x.jpg"));

    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {"/s"});
    QCOMPARE(show.SubDirCount(), 5);
    QCOMPARE(show.DirList().size(), 6);
    QSignalSpy status(&show, &Slideshow::statusLineChanged);
    show.Rescan();
    QCOMPARE(show.SubDirCount(), 10);
    QStringList written;
    for (const auto &args : status)
        written << args.first().toString();
    QVERIFY(written.contains(QStringLiteral("Reading 10 directories. Please wait...")));
    QCOMPARE(show.PicList(), QStringList{m_dir->filePath("a/d/e/x.jpg")});
    // Another show counts from nothing.
    Slideshow other(*m_pictures);
    start(other, m_dir->path(), {"/s"});
    QCOMPARE(other.SubDirCount(), 5);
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
// mode, to the full-screen captions; the last texts of a scan are always
// written, however quick it was.
void TestSlideshow::progressReachesFullScreen()
{
    for (const char *file : {"a/x.jpg", "b/y.jpg", "z.jpg"})
        touch(m_dir->filePath(file));
    for (const bool full : {false, true}) {
        Slideshow show(*m_pictures);
        show.setFullFrameSize(QSize(1024, 768));
        QSignalSpy status(&show, &Slideshow::statusLineChanged);
        QSignalSpy captions(&show, &Slideshow::fullCaptionChanged);
        show.FormCreate(QStringList{"/s", "/d:" + m_dir->path()} + (full ? QStringList{"/f"} : QStringList{}),
                        "/", false, {"/"});
        const QString directories = QStringLiteral("Reading 2 directories. Please wait...");
        const QString files = QStringLiteral("Reading 3 files. Please wait...");
        QStringList written, captioned;
        for (const auto &args : status)
            written << args.first().toString();
        for (const auto &args : captions)
            captioned << args.first().toString();
        QVERIFY(written.contains(directories));
        QVERIFY(written.contains(files));
        QCOMPARE(captioned.contains(directories), full);
        QCOMPARE(captioned.contains(files), full);
        // Then the first picture's line replaces them.
        QVERIFY(show.statusLine().startsWith("Playing "));
    }
}

void TestSlideshow::emptyDirectory()
{
    touch(m_dir->filePath("readme.txt"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {"/r"});

    QVERIFY(show.PicList().isEmpty());
    QCOMPARE(show.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(show.fullMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(show.fullCaption(), QString());
    QVERIFY(show.statusLine().startsWith("Welcome to Vistrel 1.00."));
    QVERIFY(!show.Playing());
    QVERIFY(!show.playControlsEnabled());
    QVERIFY(!show.randomOrder());
    QCOMPARE(show.shownPlayState(), Slideshow::PlayState::Paused);
    QVERIFY(!show.timerActive());
    QVERIFY(!show.mainPicture());

    // Play, Next and Previous have nothing to act on.
    show.PlayPause();
    show.Next();
    show.Previous();
    QVERIFY(!show.Playing());
    QVERIFY(m_loader.loaded.isEmpty());
}

// A directory that cannot be read is reported once, and the slideshow ends
// up as after a scan that found nothing, with the cursor restored.
void TestSlideshow::unreadableDirectory()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QVERIFY(show.Playing());

    QSignalSpy errors(&show, &Slideshow::errorReported);
    show.setDirText(m_dir->filePath("gone"));
    show.Rescan();
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().first().toString().contains(m_dir->filePath("gone")));
    QVERIFY(show.PicList().isEmpty());
    QVERIFY(!show.Playing());
    QVERIFY(!show.playControlsEnabled());
    QCOMPARE(show.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(show.CurDir(), m_dir->filePath("gone"));
    QVERIFY(!QGuiApplication::overrideCursor());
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
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {}, chinese);

    QFETCH(QString, playing);
    QCOMPARE(show.statusLine(), playing.arg(m_dir->path()));
    QCOMPARE(show.fullCaption(), show.statusLine());
    show.Next();
    QFETCH(QString, paused);
    QCOMPARE(show.statusLine(), paused.arg(m_dir->path()));

    while (show.CurrentIndex() != 11)
        show.Next();
    QVERIFY(show.statusLine().endsWith("(12/12)"));
}

void TestSlideshow::navigationWraps()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        touch(m_dir->filePath(name));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QVERIFY(show.Playing());
    QCOMPARE(show.shownPlayState(), Slideshow::PlayState::Playing);

    show.Previous();
    QCOMPARE(show.CurrentIndex(), 2);
    QVERIFY(!show.Playing());
    QCOMPARE(show.shownPlayState(), Slideshow::PlayState::Paused);
    show.Next();
    QCOMPARE(show.CurrentIndex(), 0);
    show.Next();
    QCOMPARE(show.CurrentIndex(), 1);
    QVERIFY(!show.Playing());
    // A paused tick only refreshes the captions.
    show.StepInterval(+1);
    show.TimerShowTimer();
    QCOMPARE(show.CurrentIndex(), 1);
    QCOMPARE(show.fullCaption(), show.statusLine());
}

void TestSlideshow::playPauseDoesNotReload()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QCOMPARE(m_loader.loaded.size(), 1);
    show.PlayPause();
    QVERIFY(!show.Playing());
    QVERIFY(show.statusLine().startsWith("Paused @ "));
    show.PlayPause();
    QVERIFY(show.Playing());
    show.ShowCurrent();
    QCOMPARE(m_loader.loaded.size(), 1);
}

void TestSlideshow::badFile()
{
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("b-bad.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QVERIFY(show.mainPicture());

    show.TimerShowTimer();
    QCOMPARE(show.CurrentIndex(), 1);
    QVERIFY(show.Playing());
    QVERIFY(!show.mainPicture());
    QCOMPARE(show.mainMessage(), QStringLiteral("This is a bad image file."));
    QCOMPARE(show.fullMessage(), show.mainMessage());
    QVERIFY(show.statusLine().contains("b-bad.jpg (2/2)"));
    QVERIFY(show.LastShown().isEmpty());
    QVERIFY(show.timerActive());

    // Back to the good file: it must be read again, since the panel was cleared.
    show.TimerShowTimer();
    QCOMPARE(show.CurrentIndex(), 0);
    QVERIFY(show.mainPicture());
    QCOMPARE(show.mainMessage(), QString());
    QCOMPARE(m_loader.loaded.count(m_dir->filePath("a.jpg")), 2);
}

// The window's thread never waits: showing asks for the picture and
// returns; the rest of the steps run when it arrives. Until then the
// windows show what they showed and the timer stays off; a picture that
// arrives after the show moved on is dropped.
void TestSlideshow::picturesArriveLater()
{
    for (const char *name : {"a.jpg", "b.jpg", "c-bad.jpg", "d.jpg"})
        touch(m_dir->filePath(name));
    const auto path = [&](const char *name) { return m_dir->filePath(name); };
    DeferredPictures pictures;
    Slideshow show(pictures);
    start(show, m_dir->path());
    QVERIFY(show.statusLine().endsWith("a.jpg (1/4)"));
    QVERIFY(show.awaitingPicture());
    QVERIFY(!show.mainPicture());
    QVERIFY(show.LastShown().isEmpty());
    QVERIFY(!show.timerActive());

    pictures.deliver();
    const PicturePtr a = show.mainPicture();
    QVERIFY(a);
    QCOMPARE(show.LastShown(), path("a.jpg"));
    QVERIFY(!show.awaitingPicture());
    QVERIFY(show.timerActive());
    QCOMPARE(pictures.ahead, QStringList{path("b.jpg")});

    // Asked, not yet here: the status line names it, the picture is a's,
    // and nothing (a resize neither) starts the timer.
    show.TimerShowTimer();
    QVERIFY(show.statusLine().endsWith("b.jpg (2/4)"));
    QCOMPARE(show.mainPicture(), a);
    QCOMPARE(show.LastShown(), path("a.jpg"));
    show.setMainFrameSize(QSize(500, 400));
    QVERIFY(!show.timerActive());

    // Moved on before it came: b, arriving late, is dropped.
    show.Next();
    QVERIFY(show.statusLine().endsWith("c-bad.jpg (3/4)"));
    pictures.deliver(1);
    QCOMPARE(show.mainPicture(), a);
    QVERIFY(show.awaitingPicture());
    pictures.deliver();
    QVERIFY(!show.mainPicture());
    QCOMPARE(show.mainMessage(), QStringLiteral("This is a bad image file."));
    QVERIFY(show.LastShown().isEmpty());
    QVERIFY(show.timerActive());

    // Back to the picture on screen while another is on its way: what was
    // asked is withdrawn, and drops if it comes anyway.
    show.Next();
    pictures.deliver();
    const PicturePtr d = show.mainPicture();
    show.Next();
    QVERIFY(show.awaitingPicture());
    show.Previous();
    QVERIFY(!show.awaitingPicture());
    QCOMPARE(pictures.withdrawn, 1);
    QVERIFY(show.timerActive());
    pictures.deliver(1);
    QCOMPARE(show.mainPicture(), d);
    QVERIFY(show.statusLine().endsWith("d.jpg (4/4)"));

    // A rescan forgets everything asked before it.
    show.Next();
    const int forgotten = pictures.forgotten;
    const qsizetype before = pictures.asked.size();
    show.Rescan();
    QCOMPARE(pictures.forgotten, forgotten + 1);
    pictures.deliver(int(pictures.asked.size() - before));
    QVERIFY(show.awaitingPicture());
    QCOMPARE(show.mainPicture(), d);
}

void TestSlideshow::timerAdvances()
{
    for (const char *name : {"a.jpg", "b.jpg"})
        touch(m_dir->filePath(name));
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {"/i:1"});
    show.mainWindowFirstShown();
    QCOMPARE(show.timerInterval(), 1000);
    QVERIFY(show.timerActive());
    // The real timer drives the show.
    QTRY_COMPARE_WITH_TIMEOUT(show.CurrentIndex(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(show.CurrentIndex(), 0, 5000);
}

void TestSlideshow::randomWithOnePicture()
{
    touch(m_dir->filePath("only.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {"/r"});
    QVERIFY(show.randomOrder());
    for (int i = 0; i < 5; ++i) {
        show.TimerShowTimer();
        QCOMPARE(show.CurrentIndex(), 0);
    }
    QCOMPARE(m_loader.loaded.size(), 1);
}

// A random show repeats itself from run to run: each tick shows the
// picture after the place of the generator's next pick, and the picks are
// the minimal standard generator's (multiplier 48271) from a seed of 1.
void TestSlideshow::randomIsRepeatable()
{
    for (char c = 'a'; c < 'a' + 10; ++c)
        touch(m_dir->filePath(QStringLiteral("%1.jpg").arg(c)));
    const QList<int> expected{2, 5, 7, 8, 2, 4, 2, 6, 2, 2, 2, 8, 8, 0, 4, 0, 0, 5, 4, 6};
    for (int run = 0; run < 2; ++run) {
        Slideshow show(*m_pictures);
        start(show, m_dir->path(), {"/r"});
        QList<int> picks;
        for (int i = 0; i < 20; ++i) {
            show.TimerShowTimer();
            picks.append(show.CurrentIndex());
        }
        QCOMPARE(picks, expected);
    }
}

void TestSlideshow::interval()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), {"/i:119"});
    QCOMPARE(show.timerInterval(), 3000); // until the window is first shown
    show.mainWindowFirstShown();
    QCOMPARE(show.timerInterval(), 119000);

    show.StepInterval(+1);
    QCOMPARE(show.interval(), 120);
    QCOMPARE(show.fullCaption(), QStringLiteral("Setting interval to 120 second(s)"));
    show.StepInterval(+1);
    QCOMPARE(show.interval(), 120);
    QCOMPARE(show.timerInterval(), 120000);

    show.setInterval(0);
    QCOMPARE(show.interval(), 1);
    show.StepInterval(-1);
    QCOMPARE(show.interval(), 1);
    QCOMPARE(show.timerInterval(), 1000);
    // The status line is left alone.
    QVERIFY(show.statusLine().startsWith("Playing "));

    show.switchLanguage();
    show.StepInterval(+1);
    QCOMPARE(show.fullCaption(), QStringLiteral("设置间隔为2秒"));
}

void TestSlideshow::languageSwitch()
{
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("b-bad.jpg"));
    Slideshow show(*m_pictures);
    QSignalSpy language(&show, &Slideshow::languageChanged);
    start(show, m_dir->path());
    QCOMPARE(language.size(), 1);
    QCOMPARE(language.last().first().toBool(), false);

    // On a picture: the welcome line replaces the status line; no message appears.
    show.switchLanguage();
    QVERIFY(show.Chinese());
    QCOMPARE(language.last().first().toBool(), true);
    QVERIFY(show.statusLine().startsWith(QStringLiteral("欢迎使用Vistrel 版本1.00 ")));
    QCOMPARE(show.mainMessage(), QString());

    // On the bad-file message: it becomes the no-pictures text of the new language.
    show.Next();
    QCOMPARE(show.mainMessage(), QStringLiteral("该图像文件不能读。"));
    show.switchLanguage();
    QCOMPARE(show.mainMessage(), QStringLiteral("No Images to show"));
    QCOMPARE(show.fullMessage(), QStringLiteral("No Images to show"));
    show.switchLanguage();
    QCOMPARE(show.mainMessage(), QStringLiteral("该目录没有图片要显示"));
}

void TestSlideshow::startUp()
{
    touch(m_dir->filePath("Pics/a.jpg"));
    touch(m_dir->filePath("Pics/sub/b.jpg"));
    Slideshow show(*m_pictures);
    show.setFullFrameSize(QSize(1024, 768));
    show.FormCreate({"/F", "/S", "/R", "/d:" + m_dir->filePath("Pics"), "/i:$1E"}, m_dir->path(), false,
                    {"/", "/media/usb"});

    QCOMPARE(show.CurDir(), m_dir->filePath("Pics"));
    QCOMPARE(show.dirText(), show.CurDir());
    QVERIFY(show.fullScreen());
    QVERIFY(show.subDirs());
    QVERIFY(show.randomOrder());
    QCOMPARE(show.interval(), 30);
    QCOMPARE(show.PicList().size(), 2);
    QVERIFY(show.dirItems().contains(show.CurDir()));
    QVERIFY(show.dirItems().contains("/media/usb"));

    // Both windows stand until the start-up timer leaves only the full-screen one.
    QVERIFY(show.mainVisible());
    QVERIFY(show.fullVisible());
    show.mainWindowFirstShown();
    QCOMPARE(show.timerInterval(), 30000);
    show.Timer1Timer();
    QVERIFY(!show.mainVisible());
    QVERIFY(show.fullVisible());
    QCOMPARE(show.fullPicture(), show.mainPicture());
    QCOMPARE(show.fullPictureRect(), QRect(312, 234, 400, 300));
}

void TestSlideshow::startUpWithoutSwitches()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    show.FormCreate({}, m_dir->path(), true, {"/"});
    QCOMPARE(show.CurDir(), m_dir->path());
    QVERIFY(show.Chinese());
    QVERIFY(show.statusLine().startsWith(QStringLiteral("正在播放")));
    show.Timer1Timer();
    QVERIFY(show.mainVisible());
    QVERIFY(!show.fullVisible());
    // The directory box starts sorted, duplicates and all.
    Slideshow rooted(*m_pictures);
    rooted.FormCreate({}, "/", false, {"/"});
    QCOMPARE(rooted.dirItems(), QStringList({"/", "/"}));
}

void TestSlideshow::fullScreenSwitches()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    show.Timer1Timer();
    show.PlayPause();

    show.setFullScreen(true);
    QVERIFY(!show.mainVisible());
    QVERIFY(show.fullVisible());
    QCOMPARE(show.fullPicture(), show.mainPicture());
    QVERIFY(show.fullCaption().startsWith("Paused @ "));

    show.leaveFullScreen();
    QVERIFY(!show.fullScreen());
    QVERIFY(show.mainVisible());
    QVERIFY(!show.fullVisible());
    QVERIFY(!show.fullPicture());

    show.setFullScreen(true);
    QVERIFY(show.fullScreen());
    QVERIFY(show.fullVisible());
    show.setFullScreen(false);
    QVERIFY(!show.fullScreen());
    QVERIFY(!show.fullPicture());
    QVERIFY(show.mainVisible());
    // No switch reads the file again.
    QCOMPARE(m_loader.loaded.size(), 1);
}

void TestSlideshow::rulesOfWhatIsOnScreen_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("subDirsSwitchable");
    QTest::addColumn<bool>("holdsScreenSaver");
    QTest::newRow("window, playing") << false << false << false << true << false;
    QTest::newRow("window, paused") << false << true << false << true << false;
    QTest::newRow("full screen, playing") << true << false << false << false << true;
    QTest::newRow("full screen, paused") << true << true << false << false << false;
    QTest::newRow("full screen, a dialog open") << true << false << true << false << false;
}

// What may happen depends on the window on screen: no subdirectory switch
// (and so no rescan) from full screen, and the screen saver held off only
// while a show plays there.
void TestSlideshow::rulesOfWhatIsOnScreen()
{
    QFETCH(bool, fullScreen);
    QFETCH(bool, pause);
    QFETCH(bool, dialog);
    touch(m_dir->filePath("a.jpg"));
    touch(m_dir->filePath("sub/b.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path(), fullScreen ? QStringList{"/f"} : QStringList{});
    show.Timer1Timer();
    if (pause)
        show.PlayPause();
    if (dialog)
        show.pauseForDialog();

    QTEST(show.subDirsSwitchable(), "subDirsSwitchable");
    QTEST(show.holdsScreenSaver(), "holdsScreenSaver");
    QFETCH(bool, subDirsSwitchable);
    show.setSubDirs(true);
    QCOMPARE(show.subDirs(), subDirsSwitchable);
    QCOMPARE(show.PicList().size(), subDirsSwitchable ? 2 : 1);
}

void TestSlideshow::placementFollowsFrame()
{
    touch(m_dir->filePath("a.jpg"));
    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QCOMPARE(show.mainPictureRect(), QRect(130, 65, 400, 300));
    show.setMainFrameSize(QSize(200, 300));
    // 4/3 held in double is a hair low, so the offset truncates to 74.
    QCOMPARE(show.mainPictureRect(), QRect(0, 74, 200, 150));
}

// While a picture shows, the one the next tick will show is asked for
// ahead; drawing the random pick ahead does not change the picks.
void TestSlideshow::prefetchesWhatComesNext()
{
    for (char c = 'a'; c < 'a' + 6; ++c)
        touch(m_dir->filePath(QStringLiteral("%1.jpg").arg(c)));

    Slideshow show(*m_pictures);
    start(show, m_dir->path());
    QCOMPARE(m_pictures->forgotten, 1);
    QCOMPARE(m_pictures->ahead, QStringList({m_dir->filePath("b.jpg")}));
    show.TimerShowTimer();
    QCOMPARE(m_pictures->ahead.last(), m_dir->filePath("c.jpg"));
    show.Previous();
    QCOMPARE(m_pictures->ahead.last(), m_dir->filePath("b.jpg"));

    // Random order: each tick shows the picture after the generator's next
    // pick, the one asked for ahead.
    ImmediatePictures pictures(m_loader.loader());
    Slideshow random(pictures);
    start(random, m_dir->path(), {"/r"});
    RandomSource picks;
    for (int i = 0; i < 12; ++i) {
        const QString before = random.LastShown();
        const QString expected = pictures.ahead.isEmpty() ? QString() : pictures.ahead.last();
        random.TimerShowTimer();
        QCOMPARE(random.CurrentIndex(), (picks.next() % 6 + 1) % 6);
        // The same picture again is not asked for: it is on screen.
        if (random.LastShown() != before)
            QCOMPARE(random.LastShown(), expected);
    }
}

QTEST_MAIN(TestSlideshow)
#include "test_slideshow.moc"
