#pragma once

// What both metafile fuzz targets do with an input.

#include "metafilepicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

// Fonts need a GUI application; offscreen needs no display.
inline int startFuzzApplication(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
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

// Loads bytes as a metafile and draws what loads at two sizes, the second
// much larger than the first so that the cached result is replaced.
inline void loadAndDraw(const QByteArray &bytes)
{
    const LoadResult loaded = loadMetafile(bytes);
    if (!loaded.ok())
        return;
    QImage canvas(160, 120, QImage::Format_RGB32);
    QPainter painter(&canvas);
    loaded.picture->draw(painter, QRect(0, 0, 40, 30));
    loaded.picture->draw(painter, QRect(0, 0, 160, 120));
    painter.end();
    // Qt trims its font and glyph caches from timers, as the program's
    // event loop runs them; without, they would only grow from input to
    // input.
    QCoreApplication::processEvents();
}
