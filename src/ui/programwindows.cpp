#include "programwindows.h"

#include "detectableautorepeat.h"
#include "dialogs.h"
#include "errorreport.h"
#include "picturepanel.h"
#include "presentation.h"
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

ProgramWindows::ProgramWindows(Slideshow &show, Presentation &presentation)
    : commands(CommandTarget{show, presentation,
                             [this] { mainWindow.chooseFolder(); },
                             [this] {
                                 openAbout(m_show, m_presentation, &mainWindow);
                                 activateShownWindow();
                             },
                             [this] {
                                 openGuide(m_show, m_presentation, &mainWindow);
                                 activateShownWindow();
                             },
                             [this] { mainWindow.close(); }}),
      mainWindow(show, presentation, commands),
      fullWindow(presentation),
      menu(commands, &mainWindow),
      keyUps(Commands::releaseKeys(), [this](int key) { commands.keyReleased(key); }),
      m_show(show),
      m_presentation(presentation),
      m_end([] { QCoreApplication::quit(); }),
      m_scanInput([&show] { return show.scanning(); }, commands.action(Command::Bye),
                  mainWindow.button(Command::Bye), commandRow(Command::LeaveFullScreen).key.key())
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
    connect(&m_presentation, &Presentation::languageChanged, &m_qtTexts, &QtTranslation::apply);
    connect(&m_presentation, &Presentation::viewsChanged, this, &ProgramWindows::syncWindows);
    connect(&m_presentation, &Presentation::statusLineChanged, this, &ProgramWindows::showScanProgress);
    connect(&m_presentation, &Presentation::fullLineChanged, this, &ProgramWindows::showScanProgress);
    connect(&m_show, &Slideshow::scanningChanged, this, [this](bool scanning) {
        if (scanning)
            m_busy.emplace();
        else
            m_busy.reset();
    });
    // Reported once the operation that failed has finished.
    connect(&m_presentation, &Presentation::errorReported, this,
            [this](const QString &message) { showErrorReport(&mainWindow, message); }, Qt::QueuedConnection);

    const auto holdScreen = [this] { m_screenSaver.setInhibited(m_presentation.holdsScreenSaver()); };
    connect(&m_show, &Slideshow::stateChanged, this, holdScreen);
    connect(&m_presentation, &Presentation::viewsChanged, this, holdScreen);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        fullWindow.setGeometry(screen->geometry());
}

void ProgramWindows::syncWindows()
{
    if (m_presentation.fullVisible()) {
        if (!fullWindow.isVisible())
            fullWindow.showFullScreen();
    } else {
        fullWindow.hide();
    }
    mainWindow.setVisible(m_presentation.mainVisible());
    m_screenProfile.follow(m_presentation.fullVisible() ? static_cast<QWidget *>(&fullWindow) : &mainWindow);
    activateShownWindow();
}

void ProgramWindows::activateShownWindow()
{
    if (m_presentation.fullVisible()) {
        fullWindow.activateWindow();
        fullWindow.setFocus(Qt::ActiveWindowFocusReason);
    } else if (m_presentation.mainVisible()) {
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
    if (m_show.scanning() && (m_presentation.mainVisible() || m_presentation.fullVisible()))
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

void ProgramWindows::start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                           const QStringList &roots)
{
    m_presentation.start(arguments, workingDirectory, chinese, roots);
    QTimer::singleShot(1, &m_presentation, &Presentation::settle);
}
