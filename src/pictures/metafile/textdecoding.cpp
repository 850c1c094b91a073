#include "recordfields.h"

#include <QStringDecoder>

namespace {

// Windows-1252 at 0x80..0x9F, where it differs from Latin-1; 0 for the
// five unassigned codes.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

const char *encodingName(quint8 charSet)
{
    switch (charSet) {
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    default: return nullptr;
    }
}

} // namespace

QString decodeCharSetText(QByteArrayView bytes, quint8 charSet)
{
    // Symbol fonts (SYMBOL_CHARSET 2, OEM 255) keep their byte codes; the
    // player maps them.
    if (const char *name = encodingName(charSet)) {
        QStringDecoder decoder(name);
        if (decoder.isValid()) {
            QString text = decoder(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes[i]);
        const char16_t high = byte >= 0x80 && byte < 0xA0 && charSet != 2 ? Cp1252High[byte - 0x80] : 0;
        text[i] = QChar(high ? high : char16_t(byte));
    }
    return text;
}

QList<qreal> mergeDoubleByteAdvances(QByteArrayView bytes, const QList<qreal> &advances)
{
    QList<qreal> merged;
    for (qsizetype i = 0; i < bytes.size() && i < advances.size(); ++i) {
        qreal advance = advances[i];
        if (uchar(bytes[i]) >= 0x81 && i + 1 < bytes.size() && i + 1 < advances.size())
            advance += advances[++i];
        merged.append(advance);
    }
    return merged;
}
