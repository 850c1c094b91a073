// The program entry: makes the slideshow and its windows, and runs them.

#include "application.h"
#include "buttonfaces.h"
#include "language.h"
#include "mountedroots.h"
#include "picturesupply.h"
#include "programwindows.h"
#include "slideshow.h"
#include "windowsfonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setWindowIcon(programIcon());
    substituteWindowsFonts();

    // A photo need not be decoded finer than the largest screen shows it.
    QSize largestScreen;
    for (const QScreen *screen : QGuiApplication::screens())
        largestScreen = largestScreen.expandedTo(screen->size() * screen->devicePixelRatio());
    PictureSupply pictures(largestScreen, app.devicePixelRatio());
    Slideshow show(pictures.loader(), pictures.prefetch());
    ProgramWindows windows(show);
    windows.start(app.arguments().mid(1), QDir::currentPath(), isChineseOfChina(userLocaleName()),
                  mountedRoots());
    return app.exec();
}
