#include "giffile.h"

#include <algorithm>

namespace {

int readGif(GifFileType *gif, GifByteType *into, int count)
{
    auto *input = static_cast<ByteSource *>(gif->UserData);
    return int(input->read(reinterpret_cast<char *>(into), count));
}

} // namespace

GifFile openGif(ByteSource &input, QString &why)
{
    int error = 0;
    GifFile gif(DGifOpen(&input, readGif, &error));
    if (!gif) {
        const char *text = GifErrorString(error);
        why = text ? QString::fromUtf8(text) : QStringLiteral("not a GIF");
    }
    return gif;
}

QString gifError(const GifFileType *gif)
{
    const char *why = gif ? GifErrorString(gif->Error) : nullptr;
    return why ? QString::fromUtf8(why) : QStringLiteral("damaged data");
}

GifColours frameColours(const GifFileType *gif, int transparent)
{
    GifColours result;
    const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return result;
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
        result.colours[size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    if (transparent >= 0)
        result.colours[size_t(transparent)] = 0;
    result.ok = true;
    return result;
}

GifControl gifControl(const GifByteType *block)
{
    GifControl control;
    // Length, flags, delay (two bytes, little-endian), transparent index.
    if (!block || block[0] < 4)
        return control;
    control.disposal = (block[1] >> 2) & 7;
    control.delayCs = block[2] | (block[3] << 8);
    control.transparent = (block[1] & 1) ? block[4] : -1;
    return control;
}
