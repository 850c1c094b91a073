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
      m_show(show)
{
    keyUps.addWindow(&mainWindow);
    keyUps.addWindow(&fullWindow);
    // The windows see every key before the control that has the focus.
    qApp->installEventFilter(&keyUps);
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
    connect(&m_show, &Slideshow::statusLineChanged, this, &ProgramWindows::showStartProgress);
    connect(&m_show, &Slideshow::fullCaptionChanged, this, &ProgramWindows::showStartProgress);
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

// A first scan that runs long shows a window before the event loop runs:
// the window system's own events (mapping, exposure, the window manager's
// placing) are handled as each progress text is written, so the window
// appears and shows it. Input, timers and sockets wait for the scan's end.
void ProgramWindows::showStartProgress()
{
    if (m_starting && m_show.scanning() && (m_show.mainVisible() || m_show.fullVisible()))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                        | QEventLoop::X11ExcludeTimers);
}

void ProgramWindows::start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                           const QStringList &roots)
{
    m_starting = true;
    m_show.FormCreate(arguments, workingDirectory, chinese, roots);
    m_starting = false;
    QTimer::singleShot(1, &m_show, &Slideshow::Timer1Timer);
}
