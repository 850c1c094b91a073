// The popup menu and the keys, offscreen: what the menu shows in each state,
// which keys are its shortcuts, and the keys the windows handle themselves.

#include "testprogram.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs initTestCase() once, init() before each test function, and each _data slot's rows
// through its test.
class TestPopupMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void itemsInOrder();
    void stateTable_data();
    void stateTable();
    void shortcuts_data();
    void shortcuts();
    void disabledShortcutIsConsumed();
    void shortcutsNeedThePanel();
    void arrowKeys();
    void fullScreenKeys();
    void menuFollowsLanguage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_empty;
};

void TestPopupMenu::initTestCase()
{
    useEnglish();
}

void TestPopupMenu::init()
{
    // pics holds 3 top-level pictures and one in sub, so a scan without sub folders sees 3 and one
    // with them sees 4; empty gives the empty-playlist cases.
    m_dir = folderWith({"pics/a.jpg", "pics/b.jpg", "pics/c.jpg", "pics/sub/d.jpg"});
    // The empty folder is created with mkpath, because folderWith is given only files.
    QVERIFY(QDir(m_dir->path()).mkpath("empty"));
}

void TestPopupMenu::itemsInOrder()
{
    Program p({"/d:" + m_dir->filePath("pics")});
    QStringList names;
    for (QAction *action : p.menu.actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(names, QStringList({"Play", "-", "Next", "Previous", "-", "SubDir", "Random", "-", "FullScreen", "-",
                                 "About", "Guide", "-", "Interface", "-", "Bye"}));
    QCOMPARE(p.action(Command::Next)->shortcut(), QKeySequence(Qt::Key_Right));
    QCOMPARE(p.action(Command::Bye)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    // The button and the menu item of a command are one action.
    for (Command command : {Command::Play, Command::Next, Command::Random, Command::Bye}) {
        QVERIFY(p.menu.actions().contains(p.action(command)));
        QCOMPARE(p.main.button(command)->action(), p.action(command));
    }
}

void TestPopupMenu::stateTable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("playCaption");
    QTest::addColumn<bool>("playEnabled");
    QTest::addColumn<bool>("subDirEnabled");
    QTest::addColumn<bool>("fullChecked");
    QTest::addColumn<bool>("randomChecked");

    QTest::newRow("playing") << "pics" << QStringList{} << false << "Playing" << true << true << false << false;
    QTest::newRow("paused") << "pics" << QStringList{} << true << "Paused" << true << true << false << false;
    QTest::newRow("random") << "pics" << QStringList{"/r"} << false << "Playing" << true << true << false << true;
    // An empty folder disables the play controls, and /r does not check Random there.
    QTest::newRow("empty playlist") << "empty" << QStringList{"/r"} << false << "Paused" << false << true << false
                                    << false;
    // Full screen disables SubDir and checks FullScreen.
    QTest::newRow("full screen") << "pics" << QStringList{"/f"} << false << "Playing" << true << false << true
                                 << false;
}

void TestPopupMenu::stateTable()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, switches);
    QFETCH(bool, pause);
    // Switches are appended after the folder argument.
    Program p(QStringList{"/d:" + m_dir->filePath(folder)} + switches);
    if (pause)
        p.show.PlayPause();

    QTEST(p.action(Command::Play)->text(), "playCaption");
    QTEST(p.action(Command::Play)->isEnabled(), "playEnabled");
    QTEST(p.action(Command::Next)->isEnabled(), "playEnabled");
    QTEST(p.action(Command::Previous)->isEnabled(), "playEnabled");
    QTEST(p.action(Command::Random)->isEnabled(), "playEnabled");
    QTEST(p.action(Command::SubDir)->isEnabled(), "subDirEnabled");
    QTEST(p.action(Command::FullScreen)->isChecked(), "fullChecked");
    QTEST(p.action(Command::Random)->isChecked(), "randomChecked");
    QCOMPARE(p.action(Command::Interface)->text(), QStringLiteral("Chinese interface"));
}

void TestPopupMenu::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<bool>("random");

    // Held as an int so it can be combined and stored in the int columns.
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+P pauses") << int(Qt::Key_P) << ctrl << true << false << 0 << false << false;
    // Modifiers must match exactly: an extra Shift makes the key no shortcut, so it is not
    // consumed and the show keeps playing.
    QTest::newRow("Ctrl+Shift+P is not Ctrl+P") << int(Qt::Key_P) << int(ctrl | Qt::ShiftModifier) << false << true << 0
                                                << false << false;
    QTest::newRow("P alone") << int(Qt::Key_P) << 0 << false << true << 0 << false << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << true << false << 1 << false << false;
    // From index 0, Left wraps to the last of the three pictures.
    QTest::newRow("Left wraps") << int(Qt::Key_Left) << 0 << true << false << 2 << false << false;
    // The keypad modifier is ignored, so keypad Right counts as Right.
    QTest::newRow("keypad Right") << int(Qt::Key_Right) << int(Qt::KeypadModifier) << true << false << 1 << false
                                  << false;
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << false << true << 0 << false
                                 << false;
    QTest::newRow("Ctrl+S rescans with subdirectories") << int(Qt::Key_S) << ctrl << true << true << 0 << true
                                                        << false;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << true << true << 0 << false << true;
    QTest::newRow("Ctrl+O is not the menu's") << int(Qt::Key_O) << ctrl << false << true << 0 << false << false;
}

void TestPopupMenu::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Program p({"/d:" + m_dir->filePath("pics")});
    // The key event goes straight to handleShortcut(), whose result says whether the menu consumed
    // the key; no focus is involved.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QTEST(p.menu.handleShortcut(press), "consumed");
    QTEST(p.show.Playing(), "playing");
    QTEST(p.show.CurrentIndex(), "index");
    QTEST(p.show.subDirs(), "subDirs");
    QTEST(p.show.randomOrder(), "random");
}

void TestPopupMenu::disabledShortcutIsConsumed()
{
    Program p({"/d:" + m_dir->filePath("empty")});
    // In the empty folder, the shortcuts of disabled actions are still consumed, yet the state is
    // unchanged.
    for (int key : {Qt::Key_P, Qt::Key_R}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QVERIFY(p.menu.handleShortcut(press));
    }
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QVERIFY(p.menu.handleShortcut(right));
    QVERIFY(!p.show.Playing());
    QVERIFY(!p.show.randomOrder());

    // From full screen Ctrl+S does nothing.
    Program full({"/d:" + m_dir->filePath("pics"), "/f"});
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(full.menu.handleShortcut(ctrlS));
    QVERIFY(!full.show.subDirs());
    QCOMPARE(full.show.PicList().size(), 3);
}

// Keys reach the menu only while the picture panel has the focus.
void TestPopupMenu::shortcutsNeedThePanel()
{
    Program p({"/d:" + m_dir->filePath("pics")});
    p.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.main));
    QTRY_VERIFY(p.panel()->hasFocus());
    // Right pauses and moves to 1; Ctrl+P then plays again.
    QTest::keyClick(p.panel(), Qt::Key_Right);
    QCOMPARE(p.show.CurrentIndex(), 1);
    QTest::keyClick(p.panel(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(p.show.Playing());

    p.main.directoryBox()->setFocus();
    // With the focus in the box, Ctrl+P never reaches the menu, so the show does not pause.
    QTest::keyClick(p.main.directoryBox(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(p.show.Playing());
}

void TestPopupMenu::arrowKeys()
{
    Program p({"/d:" + m_dir->filePath("pics")});
    p.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.main));
    QTRY_VERIFY(p.panel()->hasFocus());

    // Up and Down step once per release, and leave the focus where it was.
    QTest::keyPress(p.panel(), Qt::Key_Up);
    QCOMPARE(p.show.interval(), 3);
    QTest::keyRelease(p.panel(), Qt::Key_Up);
    QCOMPARE(p.show.interval(), 4);
    // Ctrl+Down steps the interval down, just as Down does.
    QTest::keyClick(p.panel(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(p.show.interval(), 3);
    // Every release counts, not only the first of the run.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(p.panel(), Qt::Key_Up);
    QCOMPARE(p.show.interval(), 6);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(p.panel(), Qt::Key_Down);
    QCOMPARE(p.show.interval(), 3);
    QVERIFY(p.panel()->hasFocus());

    // A held Right arrow steps once per repeat.
    for (int i = 0; i < 3; ++i) {
        // The first event is a plain press and the next two are auto-repeats; three steps from 0
        // go 0 → 1 → 2 → 0.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(p.panel(), &repeat);
    }
    QCOMPARE(p.show.CurrentIndex(), 0);

    // Escape in window mode does nothing.
    QTest::keyClick(p.panel(), Qt::Key_Escape);
    QVERIFY(p.main.isVisible());
    QVERIFY(!p.presentation.fullScreen());
}

void TestPopupMenu::fullScreenKeys()
{
    Program p({"/d:" + m_dir->filePath("pics")});
    // Ctrl+F on the panel enters full screen.
    QTest::keyClick(p.panel(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(p.full.isVisible());
    QVERIFY(!p.main.isVisible());

    QTest::keyClick(&p.full, Qt::Key_Right);
    QCOMPARE(p.show.CurrentIndex(), 1);
    // In full screen, Up raises the interval from 3 to 4 and the dark caption announces it.
    QTest::keyClick(&p.full, Qt::Key_Up);
    QCOMPARE(p.show.interval(), 4);
    QCOMPARE(p.full.darkCaption()->text(), QStringLiteral("Setting interval to 4 second(s)"));
    QTest::keyClick(&p.full, Qt::Key_Escape);
    QVERIFY(!p.full.isVisible());
    QVERIFY(p.main.isVisible());
    // Ctrl+F again enters full screen at once.
    QTest::keyClick(p.panel(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(p.full.isVisible());
    // Ctrl+F inside full screen leaves it again.
    QTest::keyClick(&p.full, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(p.main.isVisible());
}

void TestPopupMenu::menuFollowsLanguage()
{
    Program p({"/d:" + m_dir->filePath("pics")});
    QKeyEvent ctrlI(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(p.menu.handleShortcut(ctrlI));
    QVERIFY(p.presentation.Chinese());
    // The Interface item always names the other language.
    QCOMPARE(p.action(Command::Interface)->text(), QStringLiteral("英文界面"));
    QCOMPARE(p.action(Command::Play)->text(), QStringLiteral("正在播放"));
    QCOMPARE(p.action(Command::Next)->text(), QStringLiteral("播下一张"));
    QCOMPARE(p.action(Command::Bye)->text(), QStringLiteral("下次再见"));
    QVERIFY(p.menu.handleShortcut(ctrlI));
    // Back in English, Bye's text shows its shortcut.
    QCOMPARE(p.action(Command::Bye)->text(), QStringLiteral("bye (Ctrl+X)"));
    QCOMPARE(p.action(Command::FullScreen)->text(), QStringLiteral("Full screen"));
}

QTEST_MAIN(TestPopupMenu)
#include "test_popupmenu.moc"
