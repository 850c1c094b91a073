// The program entry: makes the show, its presentation and its windows, and
// runs them.

#include "application.h"
#include "buttonfaces.h"
#include "filename.h"
#include "language.h"
#include "mountedroots.h"
#include "picturesupply.h"
#include "presentation.h"
#include "programwindows.h"
#include "slideshow.h"
#include "windowsfonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// The switches and the working directory as the bytes the system gave,
// so that a directory named in another encoding is found again.
QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << decodeFileName(argv[i]);
    return arguments;
}

QString workingDirectory()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer))
        return decodeFileName(buffer);
    return QDir::currentPath();
}

// The program has nothing to save and writes nothing: it ends at once,
// without waiting for a worker that is decoding or drawing (neither can be
// stopped in the middle of a library call) and without tearing down what
// the system takes back anyway.
[[noreturn]] void endProgramNow(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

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
    Slideshow show(pictures, RandomSource::clockSeed());
    Presentation presentation(show, pictures);
    ProgramWindows windows(show, presentation);
    windows.setProgramEnd([] { endProgramNow(0); });
    // Qt has taken its own options out of argv by now.
    windows.start(programArguments(argc, argv), workingDirectory(), isChineseOfChina(userLocaleName()),
                  mountedRoots());
    endProgramNow(app.exec());
}
