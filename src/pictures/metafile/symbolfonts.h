#pragma once

#include <QString>

// The symbol fonts of Windows draw pictures at their byte codes, which no
// font here has. Their text is turned into the Unicode characters those
// pictures are (Unicode took in the Wingdings repertoire), which any font
// that has them draws: Symbola has them all, the common ones are in
// DejaVu too.
enum class SymbolSet { None, Symbol, Wingdings, Wingdings2, Wingdings3, Webdings, OtherSymbols };

// Which symbol font a face is, if any; the name's case and a leading "@"
// (vertical writing) do not matter.
SymbolSet symbolSetOf(const QString &windowsFace);

// The characters the codes of text stand for in set (codes 0x20..0xFF, or
// the same in the private-use block at F020..F0FF). A code with no known
// picture becomes a space. The Symbol font keeps its codes: its stand-in
// has the Symbol layout; where it lacks a glyph, symbolLookAlikes gives
// the Unicode character instead.
QString symbolCharacters(SymbolSet set, const QString &text);

// Symbol's codes in text as the Unicode characters that look like them,
// where glyphs (one a character) are 0.
void symbolLookAlikes(QString &text, const QList<quint32> &glyphs);
