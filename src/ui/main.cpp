// The program entry: makes the slideshow and its two windows, and wires them.

#include "application.h"
#include "errorreport.h"
#include "fullwindow.h"
#include "language.h"
#include "mainwindow.h"
#include "mountedroots.h"
#include "pictureloader.h"
#include "screensaverinhibitor.h"
#include "slideshow.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    substituteWindowsFonts();

    Slideshow show(loadPictureFile);
    MainWindow mainWindow(show);
    FullWindow fullWindow(show, mainWindow);

    // Exactly the windows the slideshow asks for are on screen.
    QObject::connect(&show, &Slideshow::windowsChanged, &app, [&] {
        if (show.fullVisible()) {
            if (!fullWindow.isVisible())
                fullWindow.showFullScreen();
        } else {
            fullWindow.hide();
        }
        mainWindow.setVisible(show.mainVisible());
        if (show.fullVisible())
            fullWindow.activateWindow();
    });
    // Reported after the operation that failed has finished.
    QObject::connect(&show, &Slideshow::errorReported, &app,
                     [&](const QString &message) { showErrorReport(&mainWindow, message); }, Qt::QueuedConnection);

    // A show playing full screen is not interrupted by the screen saver.
    ScreenSaverInhibitor screenSaver;
    const auto holdScreen = [&] { screenSaver.setInhibited(show.Playing() && show.fullVisible()); };
    QObject::connect(&show, &Slideshow::playControlsChanged, &screenSaver, holdScreen);
    QObject::connect(&show, &Slideshow::windowsChanged, &screenSaver, holdScreen);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        fullWindow.resize(screen->size());

    show.FormCreate(app.arguments().mid(1), QDir::currentPath(), isChineseOfChina(userLocaleName()),
                    mountedRoots());
    QTimer::singleShot(1, &show, &Slideshow::Timer1Timer);
    return app.exec();
}
