// Escape, Up and Down, offscreen: a release acts only in the window that
// took its press, and a held key acts once.

#include "aboutbox.h"
#include "guideform.h"
#include "testprogram.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A key event as the window system delivers it, with its server timestamp.
void sendKey(QWidget *widget, QEvent::Type type, int key, quint64 timestamp)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

enum class Closer { About, Guide, Menu, FolderDialog, None };

} // namespace

Q_DECLARE_METATYPE(Closer)

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void escapeClosingAWindowStaysThere_data();
    void escapeClosingAWindowStaysThere();
    void releaseInAnotherWindow();
    void heldKeyStepsOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestKeys::initTestCase()
{
    useEnglish();
}

void TestKeys::init()
{
    m_dir = folderWith({"a.jpg", "b.jpg"});
}

void TestKeys::escapeClosingAWindowStaysThere_data()
{
    QTest::addColumn<Closer>("closer");
    QTest::addColumn<bool>("fullScreenAfter");
    QTest::newRow("About") << Closer::About << true;
    QTest::newRow("Guide") << Closer::Guide << true;
    QTest::newRow("popup menu") << Closer::Menu << true;
    QTest::newRow("folder dialog") << Closer::FolderDialog << true;
    QTest::newRow("nothing open: Escape leaves full screen") << Closer::None << false;
}

// In full screen, Escape's press closes the dialog or menu on top, and its
// release comes to the full-screen window.
void TestKeys::escapeClosingAWindowStaysThere()
{
    QFETCH(Closer, closer);
    Program p({"/d:" + m_dir->path(), "/f"});
    QVERIFY(p.full.isVisible());

    std::unique_ptr<QWidget> window;
    switch (closer) {
    case Closer::About:
        window = std::make_unique<AboutBox>(p.show, p.presentation, &p.main);
        break;
    case Closer::Guide:
        window = std::make_unique<GuideForm>(p.show, p.presentation, &p.main);
        break;
    case Closer::FolderDialog: {
        auto dialog = std::make_unique<QFileDialog>(&p.main, QStringLiteral("Choose a Directory"), m_dir->path());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::Directory);
        window = std::move(dialog);
        break;
    }
    case Closer::Menu:
    case Closer::None:
        break;
    }
    QWidget *top = window.get();
    if (auto *dialog = qobject_cast<QDialog *>(top))
        dialog->open();
    if (closer == Closer::Menu) {
        top = &p.windows.menu;
        p.windows.menu.popup(QPoint(100, 100));
    }
    if (top) {
        QVERIFY(QTest::qWaitForWindowExposed(top));
        QWidget *focus = top->focusWidget() ? top->focusWidget() : top;
        sendKey(focus, QEvent::KeyPress, Qt::Key_Escape, 1000);
        QVERIFY(!top->isVisible());
    } else {
        sendKey(&p.full, QEvent::KeyPress, Qt::Key_Escape, 1000);
    }
    sendKey(&p.full, QEvent::KeyRelease, Qt::Key_Escape, 1100);

    QTEST(p.presentation.fullScreen(), "fullScreenAfter");
    QTEST(p.full.isVisible(), "fullScreenAfter");
}

// A release without its press in the same window does nothing, in either
// direction between the two windows.
void TestKeys::releaseInAnotherWindow()
{
    Program p({"/d:" + m_dir->path()});
    QWidget *panel = p.main.picturePanel();
    sendKey(panel, QEvent::KeyPress, Qt::Key_Up, 1000);
    sendKey(&p.full, QEvent::KeyRelease, Qt::Key_Up, 1100);
    sendKey(panel, QEvent::KeyRelease, Qt::Key_Up, 1200);
    QCOMPARE(p.show.interval(), 3);

    sendKey(panel, QEvent::KeyPress, Qt::Key_Up, 1300);
    sendKey(panel, QEvent::KeyRelease, Qt::Key_Up, 1400);
    QCOMPARE(p.show.interval(), 4);
}

// Where the X server pairs each repeat of a held key with a release, the
// pair shares one timestamp; the press may be delivered only after the
// release has been handled. Only the last release steps the interval.
void TestKeys::heldKeyStepsOnce()
{
    Program p({"/d:" + m_dir->path(), "/i:60"});
    p.windows.keyUps.setRepeatWait(1000);
    QWidget *panel = p.main.picturePanel();
    QSignalSpy steps(&p.show, &Slideshow::intervalChanged);

    sendKey(panel, QEvent::KeyPress, Qt::Key_Up, 1000);
    for (quint64 repeat = 1660; repeat < 2000; repeat += 40) {
        sendKey(panel, QEvent::KeyRelease, Qt::Key_Up, repeat);
        sendKey(panel, QEvent::KeyPress, Qt::Key_Up, repeat);
    }
    sendKey(panel, QEvent::KeyRelease, Qt::Key_Up, 2010);
    QCOMPARE(steps.count(), 0);
    QTRY_COMPARE(steps.count(), 1);
    QCOMPARE(p.show.interval(), 61);

    // A press of another key ends the wait at once, in order.
    sendKey(panel, QEvent::KeyPress, Qt::Key_Down, 3000);
    sendKey(panel, QEvent::KeyRelease, Qt::Key_Down, 3100);
    sendKey(panel, QEvent::KeyPress, Qt::Key_Up, 3200);
    QCOMPARE(p.show.interval(), 60);
}

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
