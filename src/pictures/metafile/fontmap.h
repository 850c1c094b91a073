#pragma once

#include <QString>
#include <QStringList>

// Windows font names a metafile asks for, mapped to families installed on
// Linux: metric-compatible ones where they exist (Arial, Times New Roman
// and Courier New have the Liberation families), otherwise a family of the
// same kind. pitchAndFamily and charSet are the LOGFONT fields, which
// decide for a name we do not know.
QStringList linuxFamiliesFor(const QString &windowsFace, quint8 pitchAndFamily, quint8 charSet);

// Whether standInFamily, drawing for windowsFace, draws the file's glyph
// numbers as the letters they name: the Liberation families keep the
// glyph order of Arial, Times New Roman and Courier New (and of the names
// Windows draws with those). Any other face's numbers would draw other
// letters.
bool standInKeepsGlyphOrder(const QString &windowsFace, const QString &standInFamily);

// The Unicode character the Symbol font draws at code (0x20..0xFF); code
// itself for one we have no mapping for.
char16_t symbolFontCharacter(quint8 code);
