// The program entry: makes the slideshow and its windows, and runs them.

#include "application.h"
#include "buttonfaces.h"
#include "filename.h"
#include "language.h"
#include "mountedroots.h"
#include "picturesupply.h"
#include "programwindows.h"
#include "slideshow.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <climits>

#include <unistd.h>

namespace {

// The design asks for fonts by their Windows names.
void substituteWindowsFonts()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Noto Sans CJK SC")});
}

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

} // namespace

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
    // Qt has taken its own options out of argv by now.
    windows.start(programArguments(argc, argv), workingDirectory(), isChineseOfChina(userLocaleName()),
                  mountedRoots());
    return app.exec();
}
