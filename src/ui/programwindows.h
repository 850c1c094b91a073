#pragma once

#include "commands.h"
#include "fullwindow.h"
#include "keyupfilter.h"
#include "commandbutton.h"
#include "mainwindow.h"
#include "popupmenu.h"
#include "qttranslation.h"
#include "scaninputguard.h"
#include "screenprofile.h"
#include "screensaverinhibitor.h"
#include "waitcursor.h"

#include <QStringList>

#include <functional>
#include <optional>

class Presentation;
class Slideshow;

// The program's windows around one show and its presentation, wired as the
// program runs them: exactly the views the presentation asks for are on
// screen, errors are reported in a message box, the menu serves both
// windows, the cursor is busy while a scan runs, and the screen saver is
// held off while a show plays full screen.
class ProgramWindows : public QObject
{
    Q_OBJECT

public:
    ProgramWindows(Slideshow &show, Presentation &presentation);

    // The start-up sequence, then the one-shot timer that settles which
    // window stays visible.
    void start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
               const QStringList &roots);

    // What ends the program when the main window closes (Bye, its close
    // box): by default the event loop's end. The program ends its process
    // there and then, whatever a worker is doing (see main).
    void setProgramEnd(std::function<void()> end) { m_end = std::move(end); }

    // Every command of the buttons, the menu and the keys.
    Commands commands;
    MainWindow mainWindow;
    FullWindow fullWindow;
    PopupMenu menu;
    // The commands that act as their key is let go, in the window of its
    // press.
    KeyUpFilter keyUps;

private:
    void syncWindows();
    // The window on screen takes the keyboard, also where no window manager
    // gives it the focus (a kiosk, a bare X session): as it is shown, and
    // again when a dialog over it closes. Its shortcuts and tooltips work
    // without a click; the main window's panel takes the focus with it.
    void activateShownWindow();
    void showScanProgress();

    Slideshow &m_show;
    Presentation &m_presentation;
    std::function<void()> m_end;
    std::optional<WaitCursor> m_busy;
    ScanInputGuard m_scanInput;
    ScreenSaverInhibitor m_screenSaver;
    ScreenProfileFollower m_screenProfile;
    QtTranslation m_qtTexts;
};
