#include "filename.h"

#include <algorithm>

namespace {

constexpr char16_t EscapeBase = 0xdc00;

// Whether name[i] stands for a byte: a low surrogate in the escape range
// with no high surrogate before it (U+10080, say, is D800 DC80).
bool isEscape(const QString &name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xff && (i == 0 || !name[i - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence at p (1 to 4), or 0 if the bytes
// there are not one: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value past U+10FFFF.
int validSequence(const uchar *p, const uchar *end, char32_t *value)
{
    const uchar lead = p[0];
    int length = 0;
    char32_t v = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *value = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, v = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, v = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, v = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        v = (v << 6) | (p[i] & 0x3f);
    }
    if (v < least || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
        return 0;
    *value = v;
    return length;
}

} // namespace

QString decodeFileName(QByteArrayView name)
{
    const auto *p = reinterpret_cast<const uchar *>(name.data());
    const auto *const end = p + name.size();
    if (std::all_of(p, end, [](uchar c) { return c < 0x80; }))
        return QString::fromLatin1(name);

    QString decoded;
    decoded.reserve(name.size());
    while (p < end) {
        char32_t value = 0;
        const int length = validSequence(p, end, &value);
        if (length == 0) {
            decoded.append(QChar(char16_t(EscapeBase + *p)));
            ++p;
            continue;
        }
        if (value < 0x10000) {
            decoded.append(QChar(char16_t(value)));
        } else {
            decoded.append(QChar(QChar::highSurrogate(value)));
            decoded.append(QChar(QChar::lowSurrogate(value)));
        }
        p += length;
    }
    return decoded;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray encoded;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name, i))
            continue;
        encoded.append(QStringView(name).sliced(start, i - start).toUtf8());
        encoded.append(char(name[i].unicode() - EscapeBase));
        start = i + 1;
    }
    if (start == 0)
        return name.toUtf8();
    encoded.append(QStringView(name).sliced(start).toUtf8());
    return encoded;
}
