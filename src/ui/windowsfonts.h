#pragma once

#include <QFont>

// The windows ask for fonts by their Windows names ("MS Sans Serif",
// "Arial", "Comic Sans MS"); this maps each to free stand-ins of similar
// metrics, with a CJK font for the Chinese texts.
void substituteWindowsFonts();


// A text laid out for a narrow Windows font may not fit in a wider
// stand-in: the font is set a pixel smaller at a time, down to 9 pixels,
// until widthOf(font) fits in room.
template<typename WidthOf>
void shrinkToFit(QFont &font, qreal room, const WidthOf &widthOf)
{
    constexpr int SmallestPixelSize = 9;
    for (int size = font.pixelSize(); size > SmallestPixelSize && widthOf(font) > room;)
        font.setPixelSize(--size);
}
