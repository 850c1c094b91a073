#include "programwindows.h"

#include "dialogs.h"
#include "errorreport.h"
#include "picturepanel.h"
#include "slideshow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

ProgramWindows::ProgramWindows(Slideshow &show)
    : mainWindow(show),
      fullWindow(show, mainWindow),
      menu(show,
           PopupMenu::Hooks{[this] { About1Click(m_show, &mainWindow); }, [this] { GuideClick(m_show, &mainWindow); },
                            [this] { mainWindow.close(); }},
           &mainWindow),
      m_show(show)
{
    menu.attachMenu(mainWindow.picturePanel());
    menu.attachShortcuts(mainWindow.picturePanel());
    menu.attachMenu(&fullWindow);
    menu.attachMenu(fullWindow.picturePanel());
    menu.attachShortcuts(&fullWindow);

    connect(&m_show, &Slideshow::windowsChanged, this, &ProgramWindows::syncWindows);
    // Reported once the operation that failed has finished.
    connect(&m_show, &Slideshow::errorReported, this,
            [this](const QString &message) { showErrorReport(&mainWindow, message); }, Qt::QueuedConnection);

    const auto holdScreen = [this] { m_screenSaver.setInhibited(m_show.Playing() && m_show.fullVisible()); };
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
    if (m_show.fullVisible()) {
        fullWindow.activateWindow();
        fullWindow.setFocus(Qt::ActiveWindowFocusReason);
    }
}

void ProgramWindows::start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                           const QStringList &roots)
{
    m_show.FormCreate(arguments, workingDirectory, chinese, roots);
    QTimer::singleShot(1, &m_show, &Slideshow::Timer1Timer);
}
