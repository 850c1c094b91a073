#pragma once

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QString>

// The glyphs of text in raw, one an UTF-16 unit (0 where raw has none, and
// for the second half of a surrogate pair), and each unit's advance in
// raw's pixels: characters raw lacks are measured in font, which the
// canvas draws them with.
QList<qreal> measureText(const QRawFont &raw, const QFont &font, const QString &text, QList<quint32> &glyphs);

// Expands advances given one a character of original to one a UTF-16 unit
// of mapped, where mapping turned each character into one or two units:
// a character's advance goes to its last unit.
QList<qreal> advancesForUnits(const QString &original, const QString &mapped, const QList<qreal> &advances);

// The average character width a font's requested width is measured against:
// the width of the lowercase letters and the space weighted by how often they
// occur in text. The classic Windows fonts give that average, and their
// metric-compatible stand-ins reproduce it from their own advances, where
// the average of all their glyphs would not. A font without the 26 letters
// is measured by the average of its glyphs.
qreal averageCharacterWidth(const QRawFont &raw, const QFont &font);
