#pragma once

#include "commands.h"
#include "fullwindow.h"
#include "keyupfilter.h"
#include "commandbutton.h"
#include "mainwindow.h"
#include "popupmenu.h"
#include "qttranslation.h"
#include "scaninputguard.h"
#include "screensaverinhibitor.h"

#include <QStringList>

#include <functional>

class Slideshow;

// The program's windows around one slideshow, wired as the program runs
// them: exactly the windows the slideshow asks for are on screen, errors
// are reported in a message box, the menu serves both windows, and the
// screen saver is held off while a show plays full screen.
class ProgramWindows : public QObject
{
    Q_OBJECT

public:
    explicit ProgramWindows(Slideshow &show);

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
    // Escape, Up and Down act on release, in the window of their press.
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
    std::function<void()> m_end;
    ScanInputGuard m_scanInput;
    ScreenSaverInhibitor m_screenSaver;
    QtTranslation m_qtTexts;
};
