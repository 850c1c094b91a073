#include "exif.h"

#include <QTransform>

#include <optional>

namespace {

// Reads an unsigned value of the TIFF's byte order, or nothing when it would
// reach past the end.
struct TiffReader
{
    QByteArrayView data;
    bool bigEndian = false;

    bool has(qsizetype offset, qsizetype length) const
    {
        return offset >= 0 && length >= 0 && offset <= data.size() && length <= data.size() - offset;
    }
    quint32 u16(qsizetype offset) const
    {
        const auto b = reinterpret_cast<const uchar *>(data.data()) + offset;
        return bigEndian ? quint32(b[0] << 8 | b[1]) : quint32(b[1] << 8 | b[0]);
    }
    quint32 u32(qsizetype offset) const
    {
        const auto b = reinterpret_cast<const uchar *>(data.data()) + offset;
        return bigEndian ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                         : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    }
};

// The TIFF data of an APP1 payload: "Exif\0\0", then a TIFF header (byte
// order, 42, the offset of IFD0).
std::optional<TiffReader> exifTiff(QByteArrayView app1)
{
    static constexpr char Signature[] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < 6 + 8 || !app1.first(6).startsWith(QByteArrayView(Signature, 6)))
        return std::nullopt;
    TiffReader tiff{app1.sliced(6)};
    if (tiff.data.startsWith("MM"))
        tiff.bigEndian = true;
    else if (!tiff.data.startsWith("II"))
        return std::nullopt;
    if (tiff.u16(2) != 42)
        return std::nullopt;
    return tiff;
}

// The offset of the 12-byte entry of tag in the IFD at ifd, or -1.
qsizetype findEntry(const TiffReader &tiff, qsizetype ifd, quint32 tag)
{
    if (!tiff.has(ifd, 2))
        return -1;
    const quint32 entries = tiff.u16(ifd);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (!tiff.has(entry, 12))
            return -1;
        if (tiff.u16(entry) == tag)
            return entry;
    }
    return -1;
}

} // namespace

int exifOrientation(QByteArrayView app1)
{
    const std::optional<TiffReader> tiff = exifTiff(app1);
    if (!tiff)
        return 1;
    const qsizetype entry = findEntry(*tiff, tiff->u32(4), 0x0112);
    if (entry < 0)
        return 1;
    // A SHORT, stored at the start of the value field.
    const quint32 value = tiff->u16(entry + 2) == 3 ? tiff->u16(entry + 8) : 1;
    return value >= 1 && value <= 8 ? int(value) : 1;
}

bool exifSaysAdobeRgb(QByteArrayView app1)
{
    const std::optional<TiffReader> tiff = exifTiff(app1);
    if (!tiff)
        return false;
    const qsizetype exifPointer = findEntry(*tiff, tiff->u32(4), 0x8769);
    if (exifPointer < 0)
        return false;
    const qsizetype exifIfd = tiff->u32(exifPointer + 8);
    const qsizetype colourSpace = findEntry(*tiff, exifIfd, 0xA001);
    const qsizetype interopPointer = findEntry(*tiff, exifIfd, 0xA005);
    if (colourSpace < 0 || tiff->u16(colourSpace + 8) != 0xFFFF || interopPointer < 0)
        return false;
    // The index is four ASCII bytes, "R03\0", held in the value field.
    const qsizetype index = findEntry(*tiff, tiff->u32(interopPointer + 8), 0x0001);
    return index >= 0 && tiff->data.sliced(index + 8, 3) == "R03";
}

bool orientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize orientedSize(QSize stored, int orientation)
{
    return orientationSwapsAxes(orientation) ? stored.transposed() : stored;
}

QImage applyOrientation(const QImage &stored, int orientation)
{
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5: // mirrored about the main diagonal
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7: // mirrored about the other diagonal
        return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}
