#include "fontmap.h"

#include <array>

namespace {

const QString Sans = QStringLiteral("Liberation Sans");
const QString Serif = QStringLiteral("Liberation Serif");
const QString Mono = QStringLiteral("Liberation Mono");

struct FaceMapping
{
    const char *windowsFace; // lower case
    const char *linuxFamily;
};

// Metric-compatible families first, then look-alikes of the same kind.
constexpr FaceMapping Faces[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"arial unicode ms", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"ms shell dlg 2", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"calibri", "Carlito"},
    {"calibri light", "Carlito"},
    {"trebuchet ms", "Liberation Sans"},
    {"franklin gothic medium", "Liberation Sans"},
    {"arial black", "Liberation Sans"},
    {"impact", "Liberation Sans"},
    {"system", "Liberation Sans"},
    {"small fonts", "Liberation Sans"},
    {"verdana", "DejaVu Sans"},
    {"lucida sans unicode", "DejaVu Sans"},
    {"lucida sans", "DejaVu Sans"},
    {"arial narrow", "Nimbus Sans Narrow"},
    {"helvetica narrow", "Nimbus Sans Narrow"},
    {"century gothic", "URW Gothic"},
    {"avant garde", "URW Gothic"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"tms rmn", "Liberation Serif"},
    {"georgia", "Liberation Serif"},
    {"cambria", "Caladea"},
    {"garamond", "Liberation Serif"},
    {"book antiqua", "P052"},
    {"palatino linotype", "P052"},
    {"palatino", "P052"},
    {"bookman old style", "URW Bookman"},
    {"century schoolbook", "C059"},
    {"new century schoolbook", "C059"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"consolas", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"},
    {"terminal", "Liberation Mono"},
    {"comic sans ms", "Comic Neue"},
    {"symbol", "Standard Symbols PS"},
    // The picture fonts' text is turned into Unicode (symbolfonts.cpp),
    // which Symbola has whole.
    {"wingdings", "Symbola"},
    {"wingdings 2", "Symbola"},
    {"wingdings 3", "Symbola"},
    {"webdings", "Symbola"},
    {"simsun", "Noto Serif CJK SC"},
    {"nsimsun", "Noto Serif CJK SC"},
    {"\xe5\xae\x8b\xe4\xbd\x93", "Noto Serif CJK SC"}, // SimSun in Chinese
    {"simhei", "Noto Sans CJK SC"},
    {"\xe9\xbb\x91\xe4\xbd\x93", "Noto Sans CJK SC"}, // SimHei in Chinese
    {"microsoft yahei", "Noto Sans CJK SC"},
    {"\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91", "Noto Sans CJK SC"}, // Microsoft YaHei
    {"mingliu", "Noto Serif CJK TC"},
    {"pmingliu", "Noto Serif CJK TC"},
    {"ms mincho", "Noto Serif CJK JP"},
    {"ms pmincho", "Noto Serif CJK JP"},
    {"ms gothic", "Noto Sans CJK JP"},
    {"ms pgothic", "Noto Sans CJK JP"},
    {"ms ui gothic", "Noto Sans CJK JP"},
    {"meiryo", "Noto Sans CJK JP"},
    {"batang", "Noto Serif CJK KR"},
    {"gulim", "Noto Sans CJK KR"},
    {"dotum", "Noto Sans CJK KR"},
    {"malgun gothic", "Noto Sans CJK KR"},
};

// The standard Macintosh order of TrueType glyphs from number 98 on, as
// Unicode (0 for the Apple logo): Adieresis, Aring, ... dcroat. Numbers 3
// to 97 are space to asciitilde, in the order of ASCII.
constexpr char16_t FirstNonAscii = 98;
// Arial numbers the 27 Hebrew letters, alef to tav with the final forms in
// their Unicode order, from glyph 672 on: charts written with Hebrew titles
// name them so.
constexpr char16_t ArialFirstHebrew = 672;
constexpr char16_t HebrewLetters = 27;
constexpr char16_t StandardOrderPastAscii[160] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2,
    0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC,
    0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9,
    0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1,
    0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x0394, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178,
    0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E,
    0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
    0x00D3, 0x00D4, 0x0000, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, 0x0141, 0x0142,
    0x0160, 0x0161, 0x017D, 0x017E, 0x00A6, 0x00D0, 0x00F0, 0x00DD, 0x00FD, 0x00DE,
    0x00FE, 0x2212, 0x00D7, 0x00B9, 0x00B2, 0x00B3, 0x00BD, 0x00BC, 0x00BE, 0x20A3,
    0x011E, 0x011F, 0x0130, 0x015E, 0x015F, 0x0106, 0x0107, 0x010C, 0x010D, 0x0111,
};

QString familyForKind(quint8 pitchAndFamily, quint8 charSet)
{
    switch (charSet) {
    case 128: // SHIFTJIS_CHARSET
        return QStringLiteral("Noto Sans CJK JP");
    case 129: // HANGUL_CHARSET
    case 130: // JOHAB_CHARSET
        return QStringLiteral("Noto Sans CJK KR");
    case 134: // GB2312_CHARSET
        return QStringLiteral("Noto Sans CJK SC");
    case 136: // CHINESEBIG5_CHARSET
        return QStringLiteral("Noto Sans CJK TC");
    default:
        break;
    }
    if ((pitchAndFamily & 0x3) == 1) // FIXED_PITCH
        return Mono;
    switch (pitchAndFamily >> 4) {
    case 1: // FF_ROMAN
        return Serif;
    case 3: // FF_MODERN
        return Mono;
    default:
        return Sans;
    }
}

} // namespace

QString plainFace(const QString &windowsFace)
{
    // "@Name" is the vertical-writing form of a face.
    QString face = windowsFace.trimmed().toLower();
    if (face.startsWith(QLatin1Char('@')))
        face.remove(0, 1);
    return face;
}

QString charactersOfGlyphNumbers(const QString &windowsFace, const QString &numbers)
{
    static const QStringList faces{QStringLiteral("arial"), QStringLiteral("helvetica"),
                                   QStringLiteral("times new roman"), QStringLiteral("times"),
                                   QStringLiteral("courier new"), QStringLiteral("courier")};
    const QString face = plainFace(windowsFace);
    const bool standardOrder = faces.contains(face);
    const bool arial = face == faces[0] || face == faces[1];
    QString characters(numbers.size(), QLatin1Char(' '));
    for (qsizetype i = 0; standardOrder && i < numbers.size(); ++i) {
        const char16_t glyph = numbers.at(i).unicode();
        char16_t c = 0;
        if (glyph >= 3 && glyph < FirstNonAscii)
            c = char16_t(glyph + 29); // space .. asciitilde
        else if (glyph >= FirstNonAscii && glyph < FirstNonAscii + std::size(StandardOrderPastAscii))
            c = StandardOrderPastAscii[glyph - FirstNonAscii];
        else if (arial && glyph >= ArialFirstHebrew && glyph < ArialFirstHebrew + HebrewLetters)
            c = char16_t(0x05D0 + (glyph - ArialFirstHebrew)); // alef .. tav
        if (c != 0)
            characters[i] = QChar(c);
    }
    return characters;
}

QStringList linuxFamiliesFor(const QString &windowsFace, quint8 pitchAndFamily, quint8 charSet)
{
    const QString face = plainFace(windowsFace);
    const QString byKind = familyForKind(pitchAndFamily, charSet);
    for (const FaceMapping &mapping : Faces) {
        if (face == QString::fromUtf8(mapping.windowsFace))
            return {QString::fromUtf8(mapping.linuxFamily), byKind, Sans};
    }
    // A face installed under its own name is the best match of all.
    if (face.isEmpty())
        return {byKind, Sans};
    return {windowsFace.trimmed(), byKind, Sans};
}

char16_t symbolFontCharacter(quint8 code)
{
    // The Symbol font's layout: Greek letters at the Latin positions and
    // mathematical signs elsewhere. Codes 0x20..0x7F, then 0xA0..0xFF.
    static constexpr std::array<char16_t, 96> Low = {
        0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
        0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
        0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
        0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
        0x2234, 0x005D, 0x22A5, 0x005F, 0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
        0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
        0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0020,
    };
    static constexpr std::array<char16_t, 96> High = {
        0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
        0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
        0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
        0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
        0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
        0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
        0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0020, 0x232A, 0x222B, 0x2320,
        0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0020,
    };
    if (code >= 0x20 && code < 0x80)
        return Low[code - 0x20];
    if (code >= 0xA0)
        return High[code - 0xA0];
    return code;
}
