#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

// The kinds of picture the program reads, and the file-name extensions that
// name them: the extension alone chooses the decoder, compared without
// regard to case; the content is never sniffed. The five first kinds come
// first, then those a collection of today holds.
enum class PictureKind { Unknown, Jpeg, Bitmap, Metafile, Png, Gif, WebP, Tiff, Heif, Avif, JpegXl };

struct PictureExtension
{
    char name[5]; // lower case, without the dot; three or four letters
    PictureKind kind;
};

inline constexpr PictureExtension PictureExtensions[] = {
    {"jpg", PictureKind::Jpeg},     {"bmp", PictureKind::Bitmap}, {"emf", PictureKind::Metafile},
    {"wmf", PictureKind::Metafile}, {"jpeg", PictureKind::Jpeg},  {"png", PictureKind::Png},
    {"apng", PictureKind::Png},     {"gif", PictureKind::Gif},    {"webp", PictureKind::WebP},
    {"tif", PictureKind::Tiff},     {"tiff", PictureKind::Tiff},  {"heic", PictureKind::Heif},
    {"heif", PictureKind::Heif},    {"hif", PictureKind::Heif},   {"avif", PictureKind::Avif},
    {"jxl", PictureKind::JpegXl},
};

// The extensions' letters packed into one number each, the first letter
// highest, with their kinds, in the numbers' order (for a binary search).
struct PackedExtension
{
    std::uint32_t letters;
    PictureKind kind;
};

inline constexpr auto PackedPictureExtensions = [] {
    std::array<PackedExtension, std::size(PictureExtensions)> packed{};
    for (std::size_t e = 0; e < packed.size(); ++e) {
        for (std::size_t i = 0; PictureExtensions[e].name[i]; ++i)
            packed[e].letters = packed[e].letters << 8 | std::uint8_t(PictureExtensions[e].name[i]);
        packed[e].kind = PictureExtensions[e].kind;
    }
    for (std::size_t i = 1; i < packed.size(); ++i) // insertion sort, at compile time
        for (std::size_t j = i; j > 0 && packed[j - 1].letters > packed[j].letters; --j)
            std::swap(packed[j - 1], packed[j]);
    return packed;
}();

// The kind a name's extension names: the letters after its last dot, three
// or four of them. Every name of a scanned tree passes here, as bytes or as
// UTF-16 units: the letters are packed into one number and looked up.
template<typename Char>
constexpr PictureKind pictureKindOfName(const Char *name, std::size_t length)
{
    const auto lower = [](Char c) -> std::uint32_t {
        const auto unit = std::make_unsigned_t<Char>(c);
        return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit < 0x80 ? unit : 0xff;
    };
    std::size_t letters = 0;
    if (length >= 5 && name[length - 4] == Char('.'))
        letters = 3;
    else if (length >= 6 && name[length - 5] == Char('.'))
        letters = 4;
    else
        return PictureKind::Unknown;
    std::uint32_t packed = 0;
    for (std::size_t i = length - letters; i < length; ++i)
        packed = packed << 8 | lower(name[i]);
    std::size_t low = 0, high = PackedPictureExtensions.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (PackedPictureExtensions[middle].letters < packed)
            low = middle + 1;
        else
            high = middle;
    }
    return low < PackedPictureExtensions.size() && PackedPictureExtensions[low].letters == packed
               ? PackedPictureExtensions[low].kind
               : PictureKind::Unknown;
}
