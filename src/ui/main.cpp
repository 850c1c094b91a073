// The program entry: makes the slideshow and its windows, and runs them.

#include "application.h"
#include "language.h"
#include "mountedroots.h"
#include "pictureloader.h"
#include "programwindows.h"
#include "slideshow.h"

#include <QDir>
#include <QFont>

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
    ProgramWindows windows(show);
    windows.start(app.arguments().mid(1), QDir::currentPath(), isChineseOfChina(userLocaleName()),
                  mountedRoots());
    return app.exec();
}
