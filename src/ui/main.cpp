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
#include <QSettings>

int main(int argc, char *argv[])
{
    // The program writes nothing, Qt's own files included: the folder dialog
    // keeps its history and last folder in the user's settings, which are
    // pointed where no file can be made (a path below a device file).
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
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
