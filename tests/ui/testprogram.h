#pragma once

// The program's windows around one show of stand-in pictures and its
// presentation, wired as the program wires them, for the widget tests.

#include "commandbutton.h"
#include "fullwindow.h"
#include "immediatepictures.h"
#include "mainwindow.h"
#include "picturepanel.h"
#include "presentation.h"
#include "programwindows.h"
#include "slideshow.h"
#include "testhelpers.h"

#include <memory>

// Every file is a 400 x 300 picture, except those with "bad" in the path.
inline LoadResult fakeLoad(const QString &path)
{
    if (path.contains(QLatin1String("bad")))
        return LoadResult::failure("broken");
    return {std::make_shared<FakePicture>(), {}};
}

struct Program
{
    ImmediatePictures pictures{fakeLoad};
    Slideshow show{pictures, 1};
    Presentation presentation{show, pictures};
    ProgramWindows windows{show, presentation};
    MainWindow &main = windows.mainWindow;
    FullWindow &full = windows.fullWindow;
    PopupMenu &menu = windows.menu;

    // Made, not started.
    Program() = default;
    // Started as the program starts, on a 1024 x 768 screen.
    explicit Program(const QStringList &arguments)
    {
        full.setGeometry(0, 0, 1024, 768);
        presentation.start(arguments, "/", false, {"/"});
        presentation.settle();
    }
    QWidget *panel() const { return main.picturePanel(); }
    QAction *action(Command command) const { return windows.commands.action(command); }
};
