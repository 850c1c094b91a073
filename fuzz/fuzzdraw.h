#pragma once

// What both metafile fuzz targets do with an input.

#include "heldsize.h"
#include "metafile/metafilepicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

// Fonts need a GUI application; offscreen needs no display. The fonts
// that text of other scripts falls back to are loaded once here, as the
// program loads them once: under the sanitizers the first load can take
// longer than the time one input is allowed.
inline int startFuzzApplication(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    QImage warm(64, 16, QImage::Format_RGB32);
    QPainter painter(&warm);
    painter.drawText(0, 12, QString::fromUtf8("Aa\u0416\u03A9\u05D0\u0628\u4E2D\uAC00\u3042\u0E01\u0950\u2714\u2190"));
    return 0;
}

// Qt's font fallback keeps what fontconfig hands it (patterns and language
// sets for fonts of scripts the picture's font lacks) until the process
// ends, and the leak checker counts that as lost. Nothing of ours is in
// those stacks; anything else is still reported.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Loads bytes as a metafile and draws what loads as the program does:
// played fitted into a 1920 x 1080 screen, where drawing costs what it
// costs on screen (so that the fuzzer's time limit sees a record whose
// drawing outruns the drawing budget), then put down into a small frame
// from that playing, as the window does until a new size is played.
inline void loadAndDraw(const QByteArray &bytes)
{
    const LoadResult loaded = loadMetafile(bytes);
    if (!loaded.ok())
        return;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&screen);
    drawPrepared(*loaded.picture, painter, QRect(QPoint(0, 0), sizeToHold(loaded.picture->naturalSize(), screen.size())));
    loaded.picture->draw(painter, QRect(0, 0, 160, 120));
    painter.end();
    // Qt trims its font and glyph caches from timers, as the program's
    // event loop runs them; without, they would only grow from input to
    // input.
    QCoreApplication::processEvents();
}
