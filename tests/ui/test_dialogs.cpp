// The About and Guide dialogs, offscreen: their texts in both languages, the
// pause while they are open, the contact link, and the menu commands that
// open them.

#include "aboutbox.h"
#include "dialogs.h"
#include "guideform.h"
#include "immediatepictures.h"
#include "presentation.h"
#include "slideshow.h"
#include "testhelpers.h"
#include "windowsfonts.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A show of three pictures that counts its loads, and a window owning the
// dialogs.
struct Program
{
    // Counts every call of the loader below, so the tests can show that opening or closing a
    // dialog loads no picture.
    int loads = 0;
    // Any path gives a fresh FakePicture with an empty second member and bumps the count.
    ImmediatePictures pictures{[this](const QString &) {
        ++loads;
        return LoadResult{std::make_shared<FakePicture>(), {}};
    }};
    // Members are built in declaration order, and each of these takes the one or two before it, so
    // the order must stay as it is.
    Slideshow show{pictures, 1};
    Presentation presentation{show, pictures};
    QWidget owner;

    Program(const QString &directory, bool chinese)
    {
        // Passes the test folder in a /d: argument and the row's interface language.
        presentation.start({"/d:" + directory}, "/", chinese, {"/"});
        // A fixed owner geometry makes the About box's centring and the Guide's position checkable
        // against exact points.
        owner.setGeometry(100, 80, 661, 530);
        owner.show();
    }
};

enum class Kind { About, Guide };
// Destroyed deletes the dialog while it is still open, without closing it first.
enum class CloseWay { OkButton, Escape, CloseBox, Done, Destroyed };

// Both dialogs are handed back as PausingDialog, so pauseWhileOpen can treat them alike.
std::unique_ptr<PausingDialog> makeDialog(Kind kind, Program &p)
{
    if (kind == Kind::About)
        return std::make_unique<AboutBox>(p.show, p.presentation, &p.owner);
    return std::make_unique<GuideForm>(p.show, p.presentation, &p.owner);
}

// The pointer moves with no button down, as the mouse does over a window.
void hover(QWidget *widget, QPoint pos)
{
    // Sends the event directly with no button held, so the label sees a hover, not a drag.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Reads the colour the label's text is drawn in, from its palette's WindowText role.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Null when no child has that object name.
QLabel *label(const QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QString::fromLatin1(name));
}

} // namespace

// Registers both enums so they can be used in QTest data columns.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(CloseWay)

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void guideText_data();
    void guideText();
    void guideWindow();
    void guideLinesAsWritten();
    void guideKeys();
    void aboutTexts_data();
    void aboutTexts();
    void aboutWindow();
    void pauseWhileOpen_data();
    void pauseWhileOpen();
    void linkColours();
    void linkClicks_data();
    void linkClicks();
    void menuCommands_data();
    void menuCommands();

private:
    // Replaced in init, so each test function gets a new folder of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDialogs::initTestCase()
{
    useEnglish();
}

void TestDialogs::init()
{
    // Three empty files named as pictures; their contents do not matter, since the loader makes
    // FakePictures for any path.
    m_dir = folderWith({"a.jpg", "b.jpg", "c.jpg"});
}

void TestDialogs::guideText_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::newRow("English interface") << false;
    QTest::newRow("Chinese interface") << true;
}

void TestDialogs::guideText()
{
    QFETCH(bool, chinese);
    Program p(m_dir->path(), chinese);
    GuideForm guide(p.show, p.presentation, &p.owner);
    const QTextDocument *document = guide.memo()->document();

    // The Guide carries both languages whatever the interface's.
    QCOMPARE(document->blockCount(), 76);
    // Lines are numbered from 1 here, blocks from 0, hence the minus one: line(39) reads block 38.
    const auto line = [document](int number) { return document->findBlockByNumber(number - 1).text(); };
    QCOMPARE(line(1), QString(49, ' ') + "Vistrel");
    QCOMPARE(line(2), QStringLiteral("[Introduction]"));
    QCOMPARE(line(3), QStringLiteral("Vistrel is a dedicated standalone program for playing images especially "
                                     "designed to be included in your "));
    QCOMPARE(line(8), QStringLiteral("Vistrel has a simple interface with beautifull buttons only. Right button "
                                     "menu also available for most of the "));
    QCOMPARE(line(16), QStringLiteral("sh Vistrel/vistrel /f /s"));
    QCOMPARE(line(19), QStringLiteral("/s including all subdirectories "));
    QCOMPARE(line(23), QString());
    QCOMPARE(line(36), QStringLiteral("Leave full screen: Esc"));
    QCOMPARE(line(37), QStringLiteral("Interval longer or shorter: up or down arrow"));
    QCOMPARE(line(39), QStringLiteral("维斯卓（Vistrel）"));
    QCOMPARE(line(54), QStringLiteral("sh Vistrel/vistrel /f /s"));
    QCOMPARE(line(66), QStringLiteral("播上一张: 左箭头"));
    QCOMPARE(line(67), QStringLiteral("播下一张：右箭头"));
    QCOMPARE(line(74), QStringLiteral("英文界面:Ctrl+I"));
    QCOMPARE(line(76), QStringLiteral("加长或缩短间隔: 上箭头或下箭头"));
    // It speaks of the system it runs on.
    for (const char *windowsWord : {"Windows", "Registry", "autorun", ".EXE", "注册"})
        QVERIFY2(!document->toPlainText().contains(QString::fromUtf8(windowsWord), Qt::CaseInsensitive), windowsWord);

    // It opens at the half in the interface's language.
    guide.open();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    // The block under the viewport's top-left corner shows which half the Guide scrolled to on
    // opening.
    const QString top = guide.memo()->cursorForPosition(QPoint(1, 1)).block().text();
    QCOMPARE(top, chinese ? line(39) : line(1));
}

void TestDialogs::guideWindow()
{
    Program p(m_dir->path(), false);
    GuideForm guide(p.show, p.presentation, &p.owner);
    guide.open();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));

    // menuCommands finds the open dialog by this object name.
    QCOMPARE(guide.objectName(), QStringLiteral("TGuideForm"));
    QCOMPARE(guide.windowTitle(), QStringLiteral("Vistrel"));
    QCOMPARE(guide.size(), QSize(688, 452));
    // Its own place on the screen, not centred on the owner, not on top.
    QCOMPARE(guide.pos(), QPoint(261, 122));
    QVERIFY(!(guide.windowFlags() & Qt::WindowStaysOnTopHint));
    // Unlike the About box, the Guide has no button; pauseWhileOpen closes it by the close box,
    // Escape or done().
    QVERIFY(guide.findChildren<QPushButton *>().isEmpty());

    QPlainTextEdit *memo = guide.memo();
    // The memo fills the whole dialog with no margin around it.
    QCOMPARE(memo->geometry(), guide.rect());
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The text is longer than the dialog, so the scroll bar shows, and in the English interface it
    // starts at the top.
    QVERIFY(memo->verticalScrollBar()->isVisible());
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
}

// Each line of the Guide is a paragraph its author ended by hand; with the
// program's fonts every one fits the dialog's width, so none wraps and
// leaves a word or two alone on the next line.
void TestDialogs::guideLinesAsWritten()
{
    // Called before anything is built, so the dialog lays out with the substituted fonts.
    substituteWindowsFonts();
    Program p(m_dir->path(), false);
    GuideForm guide(p.show, p.presentation, &p.owner);
    guide.open();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    QCOMPARE(guide.size(), QSize(688, 452));

    const QPlainTextEdit *memo = guide.memo();
    // The room a line gets is the viewport width less the document margin on both sides; any line
    // wider than this wraps.
    const qreal width = memo->viewport()->width() - 2 * memo->document()->documentMargin();
    QStringList wrapped;
    for (const QString &line : GuideForm::guideText().split(u'\n')) {
        // Each line is laid out alone with the memo's font and text options, as the memo would lay
        // it out.
        QTextLayout layout(line, memo->font());
        layout.setTextOption(memo->document()->defaultTextOption());
        layout.beginLayout();
        int count = 0;
        // createLine keeps giving lines until the text runs out, so a count above one means the
        // line wraps at this width.
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        if (count > 1)
            wrapped << QStringLiteral("%1 px: %2").arg(QFontMetricsF(memo->font()).horizontalAdvance(line)).arg(line);
    }
    QVERIFY2(wrapped.isEmpty(), qPrintable(QStringLiteral("%1 px wide; wrapped:\n").arg(width) + wrapped.join(u'\n')));
}

// Ctrl+Home and Ctrl+End go to the ends of the text, as Home and End do.
void TestDialogs::guideKeys()
{
    Program p(m_dir->path(), false);
    GuideForm guide(p.show, p.presentation, &p.owner);
    guide.open();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    QPlainTextEdit *memo = guide.memo();
    const QScrollBar *bar = memo->verticalScrollBar();
    // The text must scroll at all, or the key checks below would pass without proving anything.
    QVERIFY(bar->maximum() > 0);

    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(memo, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(memo, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QVERIFY(memo->isReadOnly());
}

void TestDialogs::aboutTexts_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QStringList>("texts"); // caption, the labels of names below, the button
    QTest::newRow("English") << false
                             << QStringList{"About Vistrel",
                                            "Vistrel",
                                            "Version" VISTREL_VERSION,
                                            "Copyright (C) 2026 the Vistrel developers",
                                            "If you like this program or have comments plese email",
                                            "vistrel@example.org",
                                            "WWW:",
                                            "Not available. Please email",
                                            "OK"};
    QTest::newRow("Chinese") << true
                             << QStringList{"关于维斯卓", "维斯卓(Vistrel)", "版本号：" VISTREL_VERSION,
                                            "版权所有 (C) 2026 Vistrel 开发者", "电子邮件:",
                                            "vistrel@example.org", "互联网址:", "暂时没有", "确定"};
}

void TestDialogs::aboutTexts()
{
    QFETCH(bool, chinese);
    QFETCH(QStringList, texts);
    // Seven labels in the order of texts[1] to texts[7]; texts[0] is the title and texts[8] the
    // button text.
    const char *names[] = {"ProductName", "Version", "Copyright", "email", "Comments", "internet", "WWW"};

    // The dialog takes the language the show has when it opens.
    Program p(m_dir->path(), !chinese);
    AboutBox about(p.show, p.presentation, &p.owner);
    p.presentation.switchLanguage();
    about.open();

    QCOMPARE(about.windowTitle(), texts[0]);
    const QWidget *panel = about.findChild<QWidget *>("Panel1");
    for (int i = 0; i < 7; ++i) {
        const QLabel *l = label(&about, names[i]);
        QVERIFY2(l, names[i]);
        QCOMPARE(l->text(), texts[i + 1]);
        // Every text is shown whole, inside the panel's bevel.
        QVERIFY2(l->width() >= l->sizeHint().width() || l->wordWrap(), names[i]);
        QVERIFY2(l->height() >= l->heightForWidth(l->width()) || !l->wordWrap(), names[i]);
        QVERIFY2(panel->contentsRect().contains(l->geometry()), names[i]);
    }
    QCOMPARE(about.findChild<QPushButton *>("OKButton")->text(), texts[8]);
}

void TestDialogs::aboutWindow()
{
    Program p(m_dir->path(), false);
    AboutBox about(p.show, p.presentation, &p.owner);
    about.open();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.objectName(), QStringLiteral("TAboutBox"));
    // Unlike the Guide, the About box stays on top and is centred on the owner's frame.
    QCOMPARE(about.size(), QSize(367, 262));
    QVERIFY(about.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(about.frameGeometry().center(), p.owner.frameGeometry().center());

    auto *ok = about.findChild<QPushButton *>("OKButton");
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // Return on the default button accepts the dialog and hides it.
    QTest::keyClick(ok, Qt::Key_Return);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void TestDialogs::pauseWhileOpen_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<CloseWay>("way");
    QTest::newRow("About, playing, OK") << Kind::About << true << CloseWay::OkButton;
    QTest::newRow("About, playing, Escape") << Kind::About << true << CloseWay::Escape;
    QTest::newRow("About, playing, close box") << Kind::About << true << CloseWay::CloseBox;
    QTest::newRow("About, paused, OK") << Kind::About << false << CloseWay::OkButton;
    QTest::newRow("About, playing, destroyed open") << Kind::About << true << CloseWay::Destroyed;
    QTest::newRow("Guide, playing, close box") << Kind::Guide << true << CloseWay::CloseBox;
    QTest::newRow("Guide, playing, Escape") << Kind::Guide << true << CloseWay::Escape;
    QTest::newRow("Guide, paused, close box") << Kind::Guide << false << CloseWay::CloseBox;
    QTest::newRow("Guide, playing, done") << Kind::Guide << true << CloseWay::Done;
}

void TestDialogs::pauseWhileOpen()
{
    QFETCH(Kind, kind);
    QFETCH(bool, playing);
    QFETCH(CloseWay, way);
    Program p(m_dir->path(), false);
    // Moves off the starting picture before the state is recorded.
    p.show.Next();
    if (playing)
        p.show.PlayPause();
    QCOMPARE(p.show.Playing(), playing);
    // Index, load count, status line and chosen play state are recorded here; none of them may
    // change while the dialog is open.
    const int index = p.show.CurrentIndex();
    const int loads = p.loads;
    const QString status = p.presentation.statusLine();
    const Slideshow::PlayState shown = p.show.chosenPlayState();
    // The spy must record exactly two changes by the end, in playing and paused rows alike.
    QSignalSpy playChanges(&p.show, &Slideshow::stateChanged);

    std::unique_ptr<PausingDialog> dialog = makeDialog(kind, p);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!p.show.Playing());
    // SavedPlaying holds the state the dialog gives back when it goes away.
    QCOMPARE(dialog->SavedPlaying(), playing);
    // The slideshow clock goes on ticking behind a modal dialog.
    for (int tick = 0; tick < 5; ++tick)
        p.show.TimerShowTimer();
    QCOMPARE(p.show.CurrentIndex(), index);
    QCOMPARE(p.loads, loads);
    QCOMPARE(p.presentation.statusLine(), status);
    QCOMPARE(p.show.chosenPlayState(), shown);

    switch (way) {
    case CloseWay::OkButton:
        QTest::mouseClick(dialog->findChild<QPushButton *>("OKButton"), Qt::LeftButton);
        break;
    case CloseWay::Escape: {
        // The key goes to the control with the focus: the memo or the button.
        QWidget *focus = dialog->findChild<QPlainTextEdit *>();
        if (!focus)
            focus = dialog->findChild<QPushButton *>("OKButton");
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    }
    case CloseWay::CloseBox:
        dialog->close();
        break;
    case CloseWay::Done:
        dialog->done(QDialog::Accepted);
        break;
    case CloseWay::Destroyed:
        dialog.reset();
        break;
    }
    // After Destroyed the pointer is already null, so only a live dialog is checked for being
    // hidden.
    QVERIFY(!dialog || !dialog->isVisible());
    // Deleting a dialog that is already closed must not give the state back a second time, which
    // the spy count below checks.
    dialog.reset();

    // Given back exactly once; the show goes on from the same picture.
    QCOMPARE(p.show.Playing(), playing);
    QCOMPARE(playChanges.count(), 2);
    QCOMPARE(p.show.CurrentIndex(), index);
    QCOMPARE(p.loads, loads);
    if (playing) {
        // One tick of a resumed show steps to the next index.
        p.show.TimerShowTimer();
        QCOMPARE(p.show.CurrentIndex(), index + 1);
    }
}

void TestDialogs::linkColours()
{
    Program p(m_dir->path(), false);
    AboutBox about(p.show, p.presentation, &p.owner);
    about.open();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QLabel *comments = label(&about, "Comments");
    QLabel *www = label(&about, "WWW");
    auto *panel = about.findChild<QWidget *>("Panel1");
    const QColor black(Qt::black);
    const QColor blue(Qt::blue);

    // At rest both links are black, yet both already show a pointing hand.
    QCOMPARE(textColour(comments), black);
    QCOMPARE(textColour(www), black);
    QCOMPARE(comments->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(www->cursor().shape(), Qt::PointingHandCursor);

    // Hovering one link turns it blue and leaves the other black.
    hover(comments, QPoint(2, 2));
    QCOMPARE(textColour(comments), blue);
    QCOMPARE(comments->toolTip(), QStringLiteral("vistrel@example.org"));
    QCOMPARE(textColour(www), black);

    hover(www, QPoint(2, 2));
    QCOMPARE(textColour(www), blue);
    QCOMPARE(www->toolTip(), QStringLiteral("Not available. Please email"));

    // Off the links, over the panel: both black again.
    hover(panel, QPoint(300, 10));
    QCOMPARE(textColour(comments), black);
    QCOMPARE(textColour(www), black);

    // Over another label of the panel the pointer is still over the panel.
    hover(www, QPoint(2, 2));
    // Moving from WWW straight onto another label must still reset WWW, although the pointer never
    // crosses the bare panel.
    hover(label(&about, "ProductName"), QPoint(2, 2));
    QCOMPARE(textColour(www), black);
}

void TestDialogs::linkClicks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("opened");
    // Only the e-mail line opens a URL, as a mailto: link; the web line opens nothing but still
    // closes the dialog, as the end of linkClicks checks.
    QTest::newRow("e-mail address") << "Comments" << QStringList{"mailto:vistrel@example.org"};
    QTest::newRow("web line") << "WWW" << QStringList{};
}

void TestDialogs::linkClicks()
{
    QFETCH(QString, link);
    QFETCH(QStringList, opened);
    Program p(m_dir->path(), true);
    AboutBox about(p.show, p.presentation, &p.owner);
    QStringList urls;
    // Replaces the opener, so no mail program starts; it records the URL and reports success.
    about.setUrlOpener([&](const QUrl &url) {
        urls << url.toString();
        return true;
    });
    about.open();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    // A press on the link that ends elsewhere is no click.
    QLabel *target = about.findChild<QLabel *>(link);
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(2, 2));
    // Released outside the label, so the dialog must stay open.
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(-5, -5));
    QVERIFY(about.isVisible());

    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(urls, opened);
    // A full click inside the label closes the About box.
    QVERIFY(!about.isVisible());
}

void TestDialogs::menuCommands_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("About1") << Kind::About;
    QTest::newRow("Guide") << Kind::Guide;
}

void TestDialogs::menuCommands()
{
    QFETCH(Kind, kind);
    Program p(m_dir->path(), false);
    QVERIFY(p.show.Playing());

    // QPointer turns null when the dialog is deleted, which shows that the dialog was released
    // after closing.
    QPointer<QWidget> seen;
    QString seenName;
    bool owned = false;
    bool pausedMeanwhile = false;
    // The command returns only when the dialog has closed: act from inside
    // its modal loop.
    QTimer::singleShot(0, &p.owner, [&] {
        // The dialog the command opened; if there is none, seenName stays empty and the check
        // below fails.
        seen = QApplication::activeModalWidget();
        if (!seen)
            return;
        seenName = seen->objectName();
        owned = seen->parentWidget() == &p.owner;
        pausedMeanwhile = !p.show.Playing();
        // Closing from inside ends the modal loop, so the command returns.
        seen->close();
    });
    if (kind == Kind::About)
        openAbout(p.show, p.presentation, &p.owner);
    else
        openGuide(p.show, p.presentation, &p.owner);

    QCOMPARE(seenName, kind == Kind::About ? QStringLiteral("TAboutBox") : QStringLiteral("TGuideForm"));
    QVERIFY(owned);
    QVERIFY(pausedMeanwhile);
    QVERIFY(p.show.Playing());
    // A new dialog each time, owned by the window, released once closed.
    QVERIFY(seen.isNull());
    // No dialog of either kind is left among the owner's children.
    QVERIFY(p.owner.findChildren<QDialog *>().isEmpty());
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
