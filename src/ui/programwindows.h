#pragma once

#include "commands.h"
#include "fullwindow.h"
#include "keyupfilter.h"
#include "mainwindow.h"
#include "popupmenu.h"
#include "qttranslation.h"
#include "screensaverinhibitor.h"

#include <QStringList>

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
    void showStartProgress();

    Slideshow &m_show;
    ScreenSaverInhibitor m_screenSaver;
    QtTranslation m_qtTexts;
    bool m_starting = false;
};
