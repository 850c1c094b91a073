#pragma once

#include <QString>
#include <QStringList>

// A face's name as faces are compared: trimmed, in lower case, without the
// "@" that asks for vertical writing.
QString plainFace(const QString &windowsFace);

// Windows font names a metafile asks for, mapped to families installed on
// Linux: metric-compatible ones where they exist (Arial, Times New Roman
// and Courier New have the Liberation families), otherwise a family of the
// same kind. pitchAndFamily and charSet are the LOGFONT fields, which
// decide for a name we do not know.
QStringList linuxFamiliesFor(const QString &windowsFace, quint8 pitchAndFamily, quint8 charSet);

// The characters that glyph numbers of a file's font stand for, a space
// where none is known: Arial, Times New Roman and Courier New (and the
// names Windows draws with those) number their first 258 glyphs in the
// standard Macintosh order of TrueType fonts, and Arial its Hebrew letters
// in a block of their own. Their stand-ins number them otherwise, and every
// other face has an order of its own.
QString charactersOfGlyphNumbers(const QString &windowsFace, const QString &numbers);

// The Unicode character the Symbol font draws at code (0x20..0xFF); code
// itself for one we have no mapping for.
char16_t symbolFontCharacter(quint8 code);
