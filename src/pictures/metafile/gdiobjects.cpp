/*
 * Builds the pen, brush and font a device context starts with, and the object a stock index names,
 * as the player's GdiObject variant. Each call returns a new value, so a caller may change what it
 * gets without changing what later calls return.
 */
#include "gdiobjects.h"

namespace StockObjects {

GdiPen blackPen()
{
    return GdiPen();
}

GdiBrush whiteBrush()
{
    return GdiBrush();
}

GdiFont systemFont()
{
    // The system font is a bold sans serif about 16 pixels high.
    GdiFont font;
    font.height = 16;
    font.weight = 700;
    font.faceName = QStringLiteral("System");
    return font;
}

GdiObject stockObject(quint32 index)
{
    auto brush = [](GdiBrush::Kind kind, QColor colour) {
        GdiBrush b;
        b.kind = kind;
        b.colour = colour;
        return b;
    };
    auto pen = [](quint32 style, QColor colour) {
        GdiPen p;
        p.style = style;
        p.colour = colour;
        return p;
    };
    // The high bit is masked off, so an index selects the same object with or without it:
    // 0x80000007 and 7 both give the black pen.
    switch (index & 0x7FFFFFFF) {
    case 0: // WHITE_BRUSH
        return brush(GdiBrush::Solid, Qt::white);
    case 1: // LTGRAY_BRUSH
        return brush(GdiBrush::Solid, QColor(0xC0, 0xC0, 0xC0));
    case 2: // GRAY_BRUSH
        return brush(GdiBrush::Solid, QColor(0x80, 0x80, 0x80));
    case 3: // DKGRAY_BRUSH
        return brush(GdiBrush::Solid, QColor(0x40, 0x40, 0x40));
    case 4: // BLACK_BRUSH
        return brush(GdiBrush::Solid, Qt::black);
    case 5: // NULL_BRUSH
        // The colour plays no part here: a Null brush is skipped before anything is filled.
        return brush(GdiBrush::Null, Qt::black);
    case 6: // WHITE_PEN
        return pen(0, Qt::white);
    case 7: // BLACK_PEN
        return pen(0, Qt::black);
    case 8: // NULL_PEN
        // Style 5 is the line style GdiPen::isNull tests for, so selecting this pen stops strokes
        // from drawing.
        return pen(5, Qt::black);
    case 10: // OEM_FIXED_FONT
    case 11: // ANSI_FIXED_FONT
    case 16: { // SYSTEM_FIXED_FONT
        GdiFont font = systemFont();
        font.weight = 400;
        font.pitchAndFamily = 0x31; // fixed pitch, modern
        font.faceName = QStringLiteral("Courier");
        return font;
    }
    case 12: // ANSI_VAR_FONT
    case 13: // SYSTEM_FONT
    case 14: // DEVICE_DEFAULT_FONT
    case 17: { // DEFAULT_GUI_FONT
        GdiFont font = systemFont();
        if (index != 13) {
            // A negative LOGFONT height asks for the character height rather than the cell height.
            font.height = -11;
            font.weight = 400;
            font.faceName = QStringLiteral("MS Sans Serif");
        }
        return font;
    }
    case 15: // DEFAULT_PALETTE
        return GdiPalette();
    case 18: // DC_BRUSH
        return brush(GdiBrush::Solid, Qt::white);
    case 19: // DC_PEN
        return pen(0, Qt::black);
    default:
        // An empty object matches no branch of selectObject, so selecting it leaves the state
        // unchanged.
        return std::monostate();
    }
}

} // namespace StockObjects
