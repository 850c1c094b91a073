#include "programwindows.h"

#include "detectableautorepeat.h"
#include "dialogs.h"
#include "errorreport.h"
#include "picturepanel.h"
#include "slideshow.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Where the X server pairs every repeat of a held key with a release, the
// repeat's press comes with the release's timestamp, usually in the same
// read from the server; this leaves it time to arrive on a busy machine.
constexpr int RepeatWaitMs = 100;

} // namespace

ProgramWindows::ProgramWindows(Slideshow &show)
    : commands(CommandTarget{show,
                             [this] { mainWindow.tbOpenClick(); },
                             [this] {
                                 About1Click(m_show, &mainWindow);
                                 activateShownWindow();
                             },
                             [this] {
                                 GuideClick(m_show, &mainWindow);
                                 activateShownWindow();
                             },
                             [this] { mainWindow.close(); }}),
      mainWindow(show, commands),
      fullWindow(show),
      menu(commands, &mainWindow),
      keyUps({Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down}, [this](int key) { mainWindow.FormKeyUp(key); }),
      m_show(show),
      m_end([] { QCoreApplication::quit(); }),
      m_scanInput([&show] { return show.scanning(); }, commands.action(Command::Bye),
                  mainWindow.button(Command::Bye))
{
    keyUps.addWindow(&mainWindow);
    keyUps.addWindow(&fullWindow);
    // The windows see every key before the control that has the focus.
    qApp->installEventFilter(&keyUps);
    // Installed last, so it sees the input first.
    qApp->installEventFilter(&m_scanInput);
    connect(&mainWindow, &MainWindow::closeRequested, this, [this] { m_end(); });
    if (askForDetectableAutoRepeat() == AutoRepeat::Paired)
        keyUps.setRepeatWait(RepeatWaitMs);

    menu.attachMenu(mainWindow.picturePanel());
    menu.attachShortcuts(mainWindow.picturePanel());
    menu.attachMenu(&fullWindow);
    menu.attachMenu(fullWindow.picturePanel());
    menu.attachShortcuts(&fullWindow);

    // Qt's own texts follow the interface's language.
    connect(&m_show, &Slideshow::languageChanged, &m_qtTexts, &QtTranslation::apply);
    connect(&m_show, &Slideshow::windowsChanged, this, &ProgramWindows::syncWindows);
    connect(&m_show, &Slideshow::statusLineChanged, this, &ProgramWindows::showScanProgress);
    connect(&m_show, &Slideshow::fullCaptionChanged, this, &ProgramWindows::showScanProgress);
    // Reported once the operation that failed has finished.
    connect(&m_show, &Slideshow::errorReported, this,
            [this](const QString &message) { showErrorReport(&mainWindow, message); }, Qt::QueuedConnection);

    const auto holdScreen = [this] { m_screenSaver.setInhibited(m_show.holdsScreenSaver()); };
    connect(&m_show, &Slideshow::playControlsChanged, this, holdScreen);
    connect(&m_show, &Slideshow::windowsChanged, this, holdScreen);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        fullWindow.setGeometry(screen->geometry());
}

void ProgramWindows::syncWindows()
{
    if (m_show.fullVisible()) {
        if (!fullWindow.isVisible())
            fullWindow.showFullScreen();
    } else {
        fullWindow.hide();
    }
    mainWindow.setVisible(m_show.mainVisible());
    activateShownWindow();
}

void ProgramWindows::activateShownWindow()
{
    if (m_show.fullVisible()) {
        fullWindow.activateWindow();
        fullWindow.setFocus(Qt::ActiveWindowFocusReason);
    } else if (m_show.mainVisible()) {
        mainWindow.activateWindow();
    }
}

// A scan runs on the window's thread, and a first one that runs long
// shows a window before the event loop runs. As each progress text is
// written (now and then), the windows handle their events: they appear,
// show the progress, and answer Bye, their close boxes and Escape (see
// ScanInputGuard). Timers and sockets wait for the scan's end.
void ProgramWindows::showScanProgress()
{
    if (m_show.scanning() && (m_show.mainVisible() || m_show.fullVisible()))
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

void ProgramWindows::start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                           const QStringList &roots)
{
    m_show.FormCreate(arguments, workingDirectory, chinese, roots);
    QTimer::singleShot(1, &m_show, &Slideshow::Timer1Timer);
}
