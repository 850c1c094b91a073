// The windows' wiring, offscreen: buttons and boxes reach the slideshow, and
// the slideshow's state reaches the widgets.

#include "errorreport.h"
#include "buttonfaces.h"
#include "commandbutton.h"
#include "intervalbox.h"
#include "placement.h"
#include "testprogram.h"
#include "windowsfonts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void buttonsReachTheShow();
    void emptyFolderGreysPlayControls();
    void intervalArrows();
    void panelClickTakesFocus();
    void resizeRefits();
    void steadyPanel();
    void longFirstScan_data();
    void longFirstScan();
    void inputDuringAScan();
    void directoryBoxEnter();
    void directoryBoxScansOnlyWhenAsked();
    void folderDialog_data();
    void folderDialog();
    void languageReachesWidgets();
    void qtTextsFollowLanguage();
    void fullScreenCaptions();
    void fullScreenCloseLeavesMode();
    void linesKeepTheirBaseline();
    void errorText_data();
    void errorText();

private:
    // Replaced in init() before every test, so a file one test adds, such as sub/d.jpg, never
    // reaches the next; replacing it destroys the old QTemporaryDir, which by default removes its
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMainWindow::initTestCase()
{
    // Runs once, before the first test, so every Program built later shows the English texts that
    // the tests compare literally.
    useEnglish();
}

void TestMainWindow::init()
{
    // Three pictures, with a.jpg first: the tests count on a list of 3, on "(1/3)" in the first
    // status line and on index arithmetic that wraps at 3.
    m_dir = folderWith({"a.jpg", "b.jpg", "c.jpg"});
}

void TestMainWindow::buttonsReachTheShow()
{
    Program p({"/d:" + m_dir->path()});
    QVERIFY(p.main.isVisible());
    QVERIFY(!p.full.isVisible());
    // The show starts playing at the first picture, and the status line names it by its full path
    // and its place in the list.
    QCOMPARE(p.main.statusLabel()->text(), "Playing " + m_dir->filePath("a.jpg") + " (1/3)");

    // Next both advances and pauses: index 0 becomes 1, and the status line turns to "Paused @ ".
    QTest::mouseClick(p.main.button(Command::Next), Qt::LeftButton);
    QCOMPARE(p.show.CurrentIndex(), 1);
    QVERIFY(!p.show.Playing());
    QVERIFY(p.main.statusLabel()->text().startsWith("Paused @ "));
    // Two Previous clicks from index 1 go 1 → 0 → 2, wrapping round the three pictures.
    QTest::mouseClick(p.main.button(Command::Previous), Qt::LeftButton);
    QTest::mouseClick(p.main.button(Command::Previous), Qt::LeftButton);
    QCOMPARE(p.show.CurrentIndex(), 2);
    QTest::mouseClick(p.main.button(Command::Play), Qt::LeftButton);
    QVERIFY(p.show.Playing());

    QTest::mouseClick(p.main.button(Command::Random), Qt::LeftButton);
    QVERIFY(p.show.randomOrder());
    QVERIFY(p.main.button(Command::Random)->isChecked());

    // The picture is added after the first scan, so only the rescan that SubDir triggers sees it:
    // 3 pictures plus sub/d.jpg make 4.
    touch(m_dir->filePath("sub/d.jpg"));
    QTest::mouseClick(p.main.button(Command::SubDir), Qt::LeftButton);
    QVERIFY(p.show.subDirs());
    QCOMPARE(p.show.PicList().size(), 4);

    // Entering full screen swaps the windows: the full window is shown and the main window is
    // hidden.
    QTest::mouseClick(p.main.button(Command::FullScreen), Qt::LeftButton);
    QVERIFY(p.full.isVisible());
    QVERIFY(!p.main.isVisible());
    // Escape in the full window brings back the main window and also unchecks the FullScreen
    // button, so button and mode stay in step.
    QTest::keyClick(&p.full, Qt::Key_Escape);
    QVERIFY(!p.full.isVisible());
    QVERIFY(p.main.isVisible());
    QVERIFY(!p.main.button(Command::FullScreen)->isChecked());

    QTest::mouseClick(p.main.button(Command::Bye), Qt::LeftButton);
    QVERIFY(!p.main.isVisible());
}

void TestMainWindow::emptyFolderGreysPlayControls()
{
    QTemporaryDir empty;
    Program p({"/d:" + empty.path()});
    // With nothing to show, the four play controls are disabled, while Open, Bye, SubDir and
    // FullScreen stay usable so another folder can still be chosen.
    for (Command command : {Command::Play, Command::Previous, Command::Next, Command::Random})
        QVERIFY2(!p.main.button(command)->isEnabled(), commandRow(command).name);
    for (Command command : {Command::Open, Command::Bye, Command::SubDir, Command::FullScreen})
        QVERIFY2(p.main.button(command)->isEnabled(), commandRow(command).name);
    QCOMPARE(p.main.picturePanel()->message(), QStringLiteral("No Images to show"));
    QVERIFY(p.main.statusLabel()->text().startsWith("Welcome to Vistrel"));
}

void TestMainWindow::intervalArrows()
{
    // /i:119 starts one step below the value that the second stepUp() is expected to stop at.
    Program p({"/d:" + m_dir->path(), "/i:119"});
    QCOMPARE(p.main.intervalBox()->value(), 119);
    // The box's text can't be typed, so its value changes only by steps.
    QVERIFY(p.main.intervalBox()->findChild<QLineEdit *>()->isReadOnly());
    p.main.intervalBox()->stepUp();
    p.main.intervalBox()->stepUp();
    QCOMPARE(p.show.interval(), 120);
    // The timer runs in milliseconds: 120 s × 1000 = 120000.
    QCOMPARE(p.show.timerInterval(), 120000);

    // Down on the picture panel steps the interval box down, 120 → 119, and the full window's dark
    // caption announces the change even while that window is hidden.
    QTest::keyClick(p.panel(), Qt::Key_Down);
    QCOMPARE(p.main.intervalBox()->value(), 119);
    QCOMPARE(p.full.darkCaption()->text(), QStringLiteral("Setting interval to 119 second(s)"));
}

void TestMainWindow::panelClickTakesFocus()
{
    Program p({"/d:" + m_dir->path()});
    p.main.activateWindow();
    // Focus checks need an active window, so the test waits until the window manager reports one.
    QVERIFY(QTest::qWaitForWindowActive(&p.main));
    // A click on the picture or on the black around it gives the keys back
    // to the show.
    const QRect picture = p.main.picturePanel()->picturePlace();
    QVERIFY(!picture.isEmpty());
    // Each click is followed by Right, so index 0 → 1 → 2 proves that both clicks gave the keys to
    // the panel.
    for (QPoint point : {picture.center(), QPoint(3, 3)}) {
        p.main.directoryBox()->setFocus();
        QVERIFY(!p.main.picturePanel()->hasFocus());
        QTest::mouseClick(p.main.picturePanel(), Qt::LeftButton, {}, point);
        QVERIFY(p.main.picturePanel()->hasFocus());
        QTest::keyClick(p.main.picturePanel(), Qt::Key_Right);
    }
    QCOMPARE(p.show.CurrentIndex(), 2);
}

void TestMainWindow::resizeRefits()
{
    Program p({"/d:" + m_dir->path()});
    p.main.resize(900, 700);
    // Polled, because the refit after a resize arrives through events; the expected rect is
    // placePicture() of a 400×300 picture in the panel's new size.
    QTRY_COMPARE(p.presentation.mainPictureRect(),
                 placePicture(QSize(400, 300), p.main.picturePanel()->size()));
    p.main.resize(300, 250);
    // A panel narrower than 400 pixels forces the picture to be scaled down, which the next check
    // compares with placePicture().
    QTRY_VERIFY(p.main.picturePanel()->picturePlace().width() < 400);
    QCOMPARE(p.main.picturePanel()->picturePlace(),
             placePicture(QSize(400, 300), p.main.picturePanel()->size()));
}

// The status line's text, its script or length, never moves the panel: a
// picture does not jump when the next name is Chinese.
void TestMainWindow::steadyPanel()
{
    // With the Chinese name and a 200-character name the folder holds five pictures, so the status
    // line's text varies in both script and length.
    const QString longName = QString(200, u'x') + ".jpg";
    for (const QString &name : {QStringLiteral("维斯卓的照片.jpg"), longName})
        touch(m_dir->filePath(name));
    Program p({"/d:" + m_dir->path()});
    // Pausing leaves the timer out of it, so only the Next calls below move the show.
    p.show.PlayPause();
    QVERIFY(QTest::qWaitForWindowExposed(&p.main));
    // Geometry is taken only after the window is exposed, once the first layout has settled.
    const QRect window = p.main.geometry();
    const QRect panel = p.main.picturePanel()->geometry();

    const auto holds = [&](const char *what) {
        // Pending layout events are handled first, so a size change caused by the new text would
        // show up before the comparison.
        QApplication::processEvents();
        QVERIFY2(p.main.geometry() == window, what);
        QVERIFY2(p.main.picturePanel()->geometry() == panel, what);
    };
    // One Next per picture puts every name, the Chinese and the long one included, into the status
    // line once; the failure message is that line.
    for (qsizetype i = 0; i < p.show.PicList().size(); ++i) {
        p.show.Next();
        holds(qPrintable(p.presentation.statusLine()));
    }
    p.presentation.switchLanguage();
    holds("Chinese interface");
    p.show.Next();
    holds("Chinese interface, next picture");
}

void TestMainWindow::longFirstScan_data()
{
    QTest::addColumn<bool>("fullScreen");
    // The pause happens inside the listing hook, so with 12 sub folders an 80 ms pause makes the
    // first scan last about a second.
    QTest::addColumn<int>("pauseMs"); // before each directory is read
    QTest::addColumn<bool>("shownDuringScan");
    QTest::newRow("quick: nothing until the scan ends") << false << 0 << false;
    QTest::newRow("slow: the main window, with progress") << false << 80 << true;
    QTest::newRow("slow, full screen: the full-screen window, with progress") << true << 80 << true;
}

// A first scan that runs long shows the start mode's window with its
// progress; when it ends, everything is as after a quick scan.
void TestMainWindow::longFirstScan()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, pauseMs);
    // Twelve sub folders of one picture each, read with /s, give the scan enough directories for
    // the hook to be called many times.
    for (int i = 0; i < 12; ++i)
        touch(m_dir->filePath(QStringLiteral("sub%1/p.jpg").arg(i)));
    QStringList arguments{"/d:" + m_dir->path(), "/s"};
    if (fullScreen)
        arguments << "/f";
    const auto startedWindows = [&](ProgramWindows &windows) {
        // Both programs get the same full-window size, so the picture rects compared at the end
        // can match.
        windows.fullWindow.setGeometry(0, 0, 1024, 768);
        windows.start(arguments, "/", false, {"/"});
        // The start-up timer leaves the window of the mode alone.
        QTRY_VERIFY(windows.mainWindow.isVisible() != fullScreen && windows.fullWindow.isVisible() == fullScreen);
    };

    // Started without a hook, this program is the reference the slow one must equal once its scan
    // is over.
    Program quick;
    startedWindows(quick.windows);

    Program slow;
    Slideshow &show = slow.show;
    ProgramWindows &windows = slow.windows;
    // The casts give the conditional's branches one type, since the two windows have different
    // classes.
    QWidget *startWindow = fullScreen ? static_cast<QWidget *>(&windows.fullWindow) : &windows.mainWindow;
    QWidget *otherWindow = fullScreen ? static_cast<QWidget *>(&windows.mainWindow) : &windows.fullWindow;
    QStringList progress; // what the start window showed while the scan ran
    bool otherShown = false;
    // The hook runs inside the scan on the window's thread: it sleeps to make the scan long and
    // samples which window is visible and what the start window says at that moment.
    show.setListingHook([&](const QString &) {
        QThread::msleep(pauseMs);
        otherShown = otherShown || otherWindow->isVisible();
        if (startWindow->isVisible())
            progress << (fullScreen ? windows.fullWindow.darkCaption()->text() : windows.mainWindow.statusLabel()->text());
    });
    startedWindows(windows);

    QFETCH(bool, shownDuringScan);
    // Progress is recorded only if the start window was visible during the scan, which the quick
    // row expects never to happen.
    QCOMPARE(!progress.isEmpty(), shownDuringScan);
    QVERIFY(!otherShown);
    if (shownDuringScan)
        QVERIFY2(progress.last().startsWith("Reading "), qPrintable(progress.last()));

    // After the scan, the slow program must be indistinguishable from the quick one, down to the
    // timer and the picture rects.
    QCOMPARE(show.PicList(), quick.show.PicList());
    QCOMPARE(show.CurrentIndex(), quick.show.CurrentIndex());
    QCOMPARE(show.LastShown(), quick.show.LastShown());
    QCOMPARE(show.Playing(), quick.show.Playing());
    QCOMPARE(slow.presentation.statusLine(), quick.presentation.statusLine());
    QCOMPARE(slow.presentation.fullLine(), quick.presentation.fullLine());
    QCOMPARE(show.timerActive(), quick.show.timerActive());
    QCOMPARE(show.timerInterval(), quick.show.timerInterval());
    QCOMPARE(slow.presentation.mainPictureRect(), quick.presentation.mainPictureRect());
    QCOMPARE(slow.presentation.fullPictureRect(), quick.presentation.fullPictureRect());
    QCOMPARE(windows.mainWindow.statusLabel()->text(), quick.main.statusLabel()->text());
}

// A scan runs on the window's thread, but the windows answer Bye, their
// close boxes and Escape during it; other input would change the show
// under the scan, and is dropped.
void TestMainWindow::inputDuringAScan()
{
    for (int i = 0; i < 12; ++i)
        touch(m_dir->filePath(QStringLiteral("sub%1/p.jpg").arg(i)));
    Program p;
    Slideshow &show = p.show;
    ProgramWindows &windows = p.windows;
    windows.fullWindow.setGeometry(0, 0, 1024, 768);
    QStringList ended; // what the program's end saw
    // Records whether the scan was still running when the program's end ran; exactly one entry,
    // "during the scan", is expected.
    windows.setProgramEnd([&] { ended << (show.scanning() ? "during the scan" : "after it"); });
    bool acted = false;
    // Starts true and is ANDed at every directory, so a single directory read without the wait
    // cursor makes it false.
    bool busy = true; // the cursor at every directory of the scan
    // and the play controls: disabled, Play showing the Playing face
    const auto face = [](const QIcon &icon) { return icon.pixmap(ButtonFaceSize).toImage(); };
    const QImage playingFace = face(buttonFaceIcon(FacePlaying, false));
    // Guards the face check: if the Playing and Paused faces rendered alike, comparing with
    // playingFace would prove nothing.
    QVERIFY(playingFace != face(buttonFaceIcon(FacePaused, false)));
    bool controlsAsleep = true;
    show.setListingHook([&](const QString &) {
        busy = busy && QGuiApplication::overrideCursor()
               && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        for (Command command : {Command::Play, Command::Previous, Command::Next, Command::Random})
            controlsAsleep = controlsAsleep && !p.action(command)->isEnabled();
        controlsAsleep = controlsAsleep && face(p.action(Command::Play)->icon()) == playingFace;
        QThread::msleep(60);
        // Acts once, at the first directory read while the full window (started with /f) is on
        // screen.
        if (acted || !windows.fullWindow.isVisible())
            return;
        acted = true;
        // Up and the SubDir click are input that must be dropped: afterwards the interval is still
        // 3.
        QTest::keyClick(&windows.fullWindow, Qt::Key_Up);
        QTest::mouseClick(windows.mainWindow.button(Command::SubDir), Qt::LeftButton);
        // Escape is answered during the scan: full screen is left at once and the main window is
        // shown.
        QTest::keyClick(&windows.fullWindow, Qt::Key_Escape);
        QVERIFY(!p.presentation.fullScreen());
        QVERIFY(windows.mainWindow.isVisible());
        // Bye runs the program's end while the scan is still running, yet the scan goes on to
        // finish below.
        QTest::mouseClick(windows.mainWindow.button(Command::Bye), Qt::LeftButton);
    });
    // The hook runs inside this call, so acted and ended can be checked as soon as it returns.
    windows.start({"/d:" + m_dir->path(), "/s", "/f"}, "/", false, {"/"});
    QVERIFY(acted);
    QCOMPARE(ended, QStringList{"during the scan"});
    QCOMPARE(show.interval(), 3);
    QVERIFY(show.subDirs());
    // The scan ends as it would have, in the window Escape left on screen.
    QCOMPARE(show.PicList().size(), 15);
    QVERIFY(p.presentation.mainPicture());
    QVERIFY(!p.presentation.fullVisible());
    // The cursor was busy while the scan ran, and only then; so were the
    // play controls.
    QVERIFY(busy);
    // No override cursor remains once the scan has ended.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(controlsAsleep);
    QVERIFY(p.action(Command::Play)->isEnabled());
}

void TestMainWindow::directoryBoxEnter()
{
    QTemporaryDir other;
    touch(other.filePath("x.jpg"));
    Program p({"/d:" + m_dir->path()});
    QComboBox *box = p.main.directoryBox();

    box->setFocus();
    box->lineEdit()->selectAll();
    // The typed path does not exist, so Enter must refuse it.
    QTest::keyClicks(box->lineEdit(), m_dir->filePath("nowhere"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // A refused text is replaced by the current folder, selected for retyping, and the show keeps
    // its 3 pictures.
    QCOMPARE(box->currentText(), m_dir->path());
    QCOMPARE(box->lineEdit()->selectedText(), m_dir->path());
    QCOMPARE(p.show.PicList().size(), 3);

    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), other.path());
    // Enter with a real folder rescans the show and adds the folder to the box's list.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(p.show.CurDir(), other.path());
    QCOMPARE(p.show.PicList(), QStringList{other.filePath("x.jpg")});
    QVERIFY(p.presentation.dirItems().contains(other.path()));
    QCOMPARE(box->findText(other.path()) >= 0, true);

    // Picking an entry rescans it at once.
    box->activated(box->findText(m_dir->path()));
    QCOMPARE(p.show.CurDir(), m_dir->path());
    QCOMPARE(p.show.PicList().size(), 3);
}

// The box scans on Enter with a folder and on a pick from its list, once.
// Leaving it, or Enter with a text that names no folder, leaves the show
// where it was: neither is a choice of folder.
void TestMainWindow::directoryBoxScansOnlyWhenAsked()
{
    QTemporaryDir other;
    touch(other.filePath("x.jpg"));
    touch(other.filePath("y.jpg"));
    Program p({"/d:" + m_dir->path()});
    p.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.main));
    QStringList scanned;
    // Installed after the first scan, so scanned records only the scans the box causes; one entry
    // per directory listed.
    p.show.setListingHook([&](const QString &directory) { scanned << directory; });
    QComboBox *box = p.main.directoryBox();
    QWidget *panel = p.main.picturePanel();
    // Moving to index 1 gives the checks below something to see: if anything rescanned or reset
    // the show, the index would leave 1.
    p.show.Next();

    box->setFocus();
    // Polled, because focus moves through events.
    QTRY_VERIFY(box->lineEdit()->hasFocus());
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    // Focus leaving the box is not a choice of folder: no scan.
    QCOMPARE(scanned, QStringList());
    QCOMPARE(p.show.CurrentIndex(), 1);

    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), m_dir->filePath("nowhere"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(box->currentText(), m_dir->path());
    QCOMPARE(scanned, QStringList());
    QCOMPARE(p.show.CurrentIndex(), 1);
    // A text refused stays in the box to be typed again.
    QVERIFY(box->lineEdit()->hasFocus());

    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), other.path());
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // Exactly one scan, of the folder typed.
    QCOMPARE(scanned, QStringList{other.path()});
    // A folder taken, the show's keys work again.
    QTRY_VERIFY(panel->hasFocus());
    // The new folder holds x and y: Right moves from 0 to 1, and no further scan follows.
    QTest::keyClick(panel, Qt::Key_Right);
    QCOMPARE(p.show.CurrentIndex(), 1);
    QCOMPARE(scanned, QStringList{other.path()});

    box->activated(box->findText(m_dir->path()));
    QCOMPARE(scanned, QStringList({other.path(), m_dir->path()}));
    // With the focus in the box, an arrow key picks the next entry.
    box->setFocus();
    // Up in the box moves its current entry and rescans it, making the third scan, of the text the
    // box now shows.
    QTest::keyClick(box->lineEdit(), Qt::Key_Up);
    QCOMPARE(scanned.size(), 3);
    QCOMPARE(scanned.last(), box->currentText());
    QCOMPARE(p.show.CurDir(), box->currentText());
}

void TestMainWindow::folderDialog_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancel while playing") << true << false;
    QTest::newRow("cancel while paused") << false << false;
    QTest::newRow("choose") << true << true;
}

void TestMainWindow::folderDialog()
{
    QFETCH(bool, playing);
    QFETCH(bool, choose);
    QTemporaryDir other;
    touch(other.filePath("x.jpg"));
    Program p({"/d:" + m_dir->path()});
    if (!playing)
        p.show.PlayPause();

    QString title;
    bool pausedMeanwhile = false;
    // Replaces the folder dialog: it records the title, checks that the show was paused while the
    // dialog was open, and returns an empty string to stand for Cancel.
    p.main.setFolderChooser([&](QWidget *, const QString &t, const QString &) {
        title = t;
        pausedMeanwhile = !p.show.Playing() && p.main.statusLabel()->text().startsWith("Paused @ ");
        return choose ? other.path() : QString();
    });
    QTest::mouseClick(p.main.button(Command::Open), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Choose a Directory"));
    QVERIFY(pausedMeanwhile);
    if (choose) {
        QCOMPARE(p.show.CurDir(), other.path());
        QVERIFY(p.show.Playing());
        QCOMPARE(p.main.directoryBox()->currentText(), other.path());
    } else {
        // A cancelled dialog restores the play state from before Open, whether that was playing or
        // paused.
        QCOMPARE(p.show.Playing(), playing);
        QCOMPARE(p.show.chosenPlayState(), playing ? Slideshow::PlayState::Playing : Slideshow::PlayState::Paused);
        QCOMPARE(p.show.CurDir(), m_dir->path());
    }
}

void TestMainWindow::languageReachesWidgets()
{
    Program p({"/d:" + m_dir->path()});
    QCOMPARE(p.main.windowTitle(), QStringLiteral("Vistrel"));
    QCOMPARE(p.main.button(Command::Next)->toolTip(), QStringLiteral("Play the next picture (right arrow)"));
    // Rendered at a fixed size, so the Next face can be compared across languages.
    const QImage englishFace = p.main.button(Command::Next)->icon().pixmap(80, 30).toImage();
    p.presentation.switchLanguage();
    QCOMPARE(p.main.windowTitle(), QStringLiteral("维斯卓(Vistrel)"));
    QCOMPARE(p.main.button(Command::Next)->toolTip(), QStringLiteral("播下一张图片（右箭头）"));
    // In Chinese, the Play button has no tooltip.
    QCOMPARE(p.main.button(Command::Play)->toolTip(), QString());
    QVERIFY(p.main.button(Command::Next)->icon().pixmap(80, 30).toImage() != englishFace);
    QVERIFY(p.main.statusLabel()->text().startsWith(QStringLiteral("欢迎使用")));
}

// Qt's own texts as a window opened now shows them: the folder dialog's
// label, a key name of the menu's shortcuts, a dialog button.
static QStringList qtTexts()
{
    QFileDialog dialog;
    // Without the native dialog, labelText() reads Qt's own widget, whose texts follow Qt's
    // translations.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    // NativeText gives the key name as it appears in a menu's shortcut column.
    return {dialog.labelText(QFileDialog::LookIn), QKeySequence(Qt::Key_Right).toString(QKeySequence::NativeText),
            buttons.button(QDialogButtonBox::Cancel)->text()};
}

void TestMainWindow::qtTextsFollowLanguage()
{
    const QStringList english{"Look in:", "Right", "Cancel"};
    Program p({"/d:" + m_dir->path()});
    QCOMPARE(qtTexts(), english);

    // Every switch, both ways, from the menu's Ctrl+I.
    for (int round = 0; round < 2; ++round) {
        p.presentation.switchLanguage();
        const QStringList chinese = qtTexts();
        for (int i = 0; i < english.size(); ++i) {
            QVERIFY2(chinese[i] != english[i], qPrintable(chinese[i]));
            // Every Qt text must contain a character at or above U+4E00, where the CJK Unified
            // Ideographs begin.
            QVERIFY2(std::any_of(chinese[i].cbegin(), chinese[i].cend(), [](QChar c) { return c.unicode() >= 0x4e00; }),
                     qPrintable(chinese[i]));
        }
        p.presentation.switchLanguage();
        QCOMPARE(qtTexts(), english);
    }

    // Started in Chinese: from the first window on.
    Program chinese;
    chinese.presentation.start({"/d:" + m_dir->path()}, "/", true, {"/"});
    QVERIFY(qtTexts() != english);
}

void TestMainWindow::fullScreenCaptions()
{
    // With a margin of 20 on a 1024×768 screen, the dark caption spans 1024 − 20 = 1004 pixels and
    // starts at y = 768 − 60 = 708; the bright one is one pixel right of and below it.
    QCOMPARE(arrangeCaptions(1024, 768, 20).dark, QRect(20, 708, 1004, 20));
    QCOMPARE(arrangeCaptions(1024, 768, 20).bright, QRect(21, 709, 1004, 20));

    Program p({"/d:" + m_dir->path(), "/f"});
    QVERIFY(p.full.isVisible());
    QVERIFY(!p.main.isVisible());
    p.full.resize(1024, 768);
    // Polled until the resize has placed the captions.
    QTRY_COMPARE(p.full.darkCaption()->geometry(), QRect(20, 708, 1004, 20));
    QCOMPARE(p.full.brightCaption()->geometry(), QRect(21, 709, 1004, 20));
    QCOMPARE(p.full.darkCaption()->text(), p.presentation.statusLine());
    QCOMPARE(p.full.brightCaption()->text(), p.presentation.statusLine());
    // A 400×300 picture centred on 1024×768: (1024 − 400)/2 = 312 and (768 − 300)/2 = 234.
    QCOMPARE(p.full.picturePanel()->picturePlace(), QRect(312, 234, 400, 300));
}

// The first and the last row that text inks in image, drawn on ground.
static std::pair<int, int> inkedRows(const QImage &image, QRgb ground)
{
    // Stays {-1, -1} when nothing is inked.
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 96) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                // One inked pixel is enough to mark its row, so the scan moves on to the next row.
                break;
            }
    return rows;
}

// The rows a label inks with text, and the rows text inks in the label's
// font with room around it, as an offset from the label's.
static std::pair<std::pair<int, int>, int> labelAndFreeInk(QLabel *label, const QString &text)
{
    label->setText(text);
    // Light text is drawn on black and dark text on white, so the ink stands out against the
    // ground.
    const bool lightText = label->palette().color(label->foregroundRole()).lightness() > 128;
    const QRgb ground = lightText ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(ground);
    label->render(&image);
    const std::pair<int, int> inLabel = inkedRows(image, ground);

    // Three label heights tall, with the baseline at two heights, so nothing of the text is
    // clipped above or below; its ink height is what the label must show uncut.
    QImage free(label->width(), 3 * label->height(), QImage::Format_RGB32);
    free.fill(ground);
    QPainter painter(&free);
    painter.setFont(label->font());
    painter.setPen(label->palette().color(label->foregroundRole()));
    painter.drawText(QPoint(0, 2 * label->height()), text);
    painter.end();
    const std::pair<int, int> unclipped = inkedRows(free, ground);
    // Returns the label's first and last inked rows, and the height of the unclipped ink.
    return {inLabel, unclipped.second - unclipped.first};
}

// A line with Chinese characters sits where a Latin one does: the taller
// CJK fallback font does not push the underscores and descenders out of
// the full-screen caption or the status line. Nothing of either is cut.
void TestMainWindow::linesKeepTheirBaseline()
{
    substituteWindowsFonts();
    Program window({"/d:" + m_dir->path()});
    Program full({"/d:" + m_dir->path(), "/f"});
    full.full.resize(1024, 768);
    // The caption must reach its 1024×768 place before its ink is measured.
    QTRY_COMPARE(full.full.brightCaption()->geometry(), QRect(21, 709, 1004, 20));
    for (QLabel *line : {full.full.brightCaption(), window.main.statusLabel()}) {
        const QByteArray name = line->objectName().toLatin1();
        const auto [latin, latinHeight] = labelAndFreeInk(line, "IMG_0002.jpg");
        const auto [chinese, chineseHeight] = labelAndFreeInk(line, QStringLiteral("正在播放 IMG_0002.jpg"));
        // The label shows the text's full ink height, so nothing is cut.
        QVERIFY2(latin.second - latin.first == latinHeight, name);
        QVERIFY2(chinese.second - chinese.first == chineseHeight, name);
        // The same last inked row for both texts means the Chinese line's underscore sits where
        // the Latin one's does.
        QVERIFY2(chinese.second == latin.second, name);
    }
}

void TestMainWindow::fullScreenCloseLeavesMode()
{
    Program p({"/d:" + m_dir->path(), "/f"});
    p.show.PlayPause();
    QVERIFY(p.full.isVisible());
    // Closing the full window leaves full-screen mode and brings back the main window, as Escape
    // does.
    p.full.close();
    QVERIFY(!p.presentation.fullScreen());
    QVERIFY(p.main.isVisible());
    QVERIFY(!p.full.isVisible());
}

void TestMainWindow::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Per the rows: "Cannot read" and "/pics/" gain a full stop; text ending in '.', ')', '!' or a
    // blank, and empty text, are shown unchanged.
    QTest::newRow("plain") << "Cannot read" << "Cannot read.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("bracket") << "Failed (disk)" << "Failed (disk)";
    QTest::newRow("exclamation") << "Oops!" << "Oops!";
    QTest::newRow("blank") << "Trailing " << "Trailing ";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("slash is above the full stop") << "/pics/" << "/pics/.";
}

void TestMainWindow::errorText()
{
    QFETCH(QString, message);
    QTEST(errorReportText(message), "shown");
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
