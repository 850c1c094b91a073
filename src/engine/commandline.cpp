#include "commandline.h"

#include "paths.h"

#include <QFileInfo>

namespace {

QString asciiLower(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return result;
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

std::optional<qint32> readRuntimeInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    const qsizetype digitsStart = i;
    quint64 value = 0;
    if (hex) {
        for (; i < n && hexDigit(text[i]) >= 0; ++i) {
            value = value * 16 + quint64(hexDigit(text[i]));
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
    } else {
        const quint64 limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            value = value * 10 + quint64(text[i].unicode() - '0');
            if (value > limit)
                return std::nullopt;
        }
    }
    if (i == digitsStart || i != n)
        return std::nullopt;

    // Hexadecimal fills 32 bits and wraps into the signed range.
    const quint32 bits = negative ? quint32(0) - quint32(value) : quint32(value);
    return static_cast<qint32>(bits);
}

int intervalFromSwitch(qint32 value)
{
    const qint16 low16 = static_cast<qint16>(static_cast<quint16>(static_cast<quint32>(value) & 0xFFFFu));
    return clampInterval(low16);
}

void applySwitches(const QStringList &arguments, StartOptions &options,
                   const std::function<bool(const QString &)> &directoryExists,
                   const std::function<bool(const QString &)> &pictureFile)
{
    for (const QString &argument : arguments) {
        const QString lower = asciiLower(argument);
        if (lower == u"/f") {
            options.fullScreen = true;
        } else if (lower == u"/r") {
            options.randomOrder = true;
        } else if (lower == u"/s") {
            options.subDirs = true;
        } else if (lower.contains(u"/d:")) {
            // The text after the first three characters, wherever "/d:" was
            // found, and in the case it was typed: Linux names are case-sensitive.
            const QString directory = argument.mid(3);
            if (directoryExists(directory)) {
                options.directory = directory;
                options.startPicture.clear();
            } else if (pictureFile && pictureFile(directory)) {
                const QFileInfo picture(directory);
                options.directory = picture.absolutePath();
                options.startPicture = joinPath(options.directory, picture.fileName());
            }
        } else if (lower.contains(u"/i:")) {
            if (const auto value = readRuntimeInteger(lower.mid(3)))
                options.interval = intervalFromSwitch(*value);
        }
    }
}
