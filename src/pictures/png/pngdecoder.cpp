#include "pngdecoder.h"

#include "bytesource.h"
#include "colour/colourprofile.h"
#include "exif.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The most bytes libpng may hold for one ancillary chunk (text, profiles,
// EXIF); larger ones are left out.
constexpr png_alloc_size_t MaxChunkBytes = 8 << 20;
// How many ancillary chunks it keeps; a file of millions is cut there.
constexpr png_uint_32 MaxCachedChunks = 1000;
// The widest and tallest picture we decode; MaxPicturePixels bounds both.
constexpr png_uint_32 MaxSide = 1 << 20;

// Everything the libpng calls work on, as one plain aggregate: it lives in
// decode's caller, outside the stretch a longjmp crosses, so the function
// that calls setjmp holds nothing that has a destructor.
struct PngSession
{
    png_structp png;
    png_infop info;
    ByteSource *input;
    int orientation; // of an eXIf chunk, 1 without one
    png_uint_32 frames; // of an acTL chunk, 0 without one
    QByteArray *profile; // the colours, as iCCP, sRGB, gAMA and cHRM describe them
    char message[200];
};

struct PngSessionOwner
{
    PngSession session{};
    ~PngSessionOwner() { png_destroy_read_struct(&session.png, &session.info, nullptr); }
};

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto *session = static_cast<PngSession *>(png_get_error_ptr(png));
    std::strncpy(session->message, message ? message : "damaged data", sizeof session->message - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep into, png_size_t count)
{
    auto *session = static_cast<PngSession *>(png_get_io_ptr(png));
    if (session->input->read(reinterpret_cast<char *>(into), qint64(count)) != qint64(count))
        png_error(png, "the file ends before the picture does");
}

// What the header says, read before any pixel.
struct PngHeader
{
    png_uint_32 width;
    png_uint_32 height;
    bool interlaced;
    bool alpha;
    int orientation;
};

// The rows into `rows`: every row of a plain picture; of an interlaced one
// read from its last pass only (the odd rows, whole), each standing for
// itself and the even row above it; or, into `whole`, every pass.
enum class Passes { Plain, LastOnly, Whole };

// The part that longjmps: set up, read the header, then the rows. Returns
// an empty string, or why it failed. Nothing here has a destructor: the
// objects it fills are made by the caller.
// eXIf is read as an unknown chunk, so that libpng holds no more of it
// than png_set_chunk_malloc_max allows (it allocates a known eXIf by the
// length the chunk claims); its orientation is kept.
int readChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto *session = static_cast<PngSession *>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "acTL", 4) == 0) {
        // An animation's control: the count of frames comes first.
        if (chunk->size >= 4)
            session->frames = png_get_uint_32(chunk->data);
        return 1;
    }
    if (std::memcmp(chunk->name, "eXIf", 4) != 0)
        return 0;
    QByteArray app1("Exif\0\0", 6);
    app1.append(reinterpret_cast<const char *>(chunk->data), qsizetype(chunk->size));
    session->orientation = exifOrientation(app1);
    return 1;
}

// What the file says of its colours, in the order they count: an ICC
// profile, sRGB, or a gamma with or without chromaticities (a gamma near
// sRGB's alone is sRGB, as writers mean it).
void readColours(PngSession &s)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccBytes = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &icc, &iccBytes) && icc && iccBytes <= MaxProfileBytes) {
        *s.profile = QByteArray(reinterpret_cast<const char *>(icc), qsizetype(iccBytes));
        return;
    }
    if (png_get_valid(s.png, s.info, PNG_INFO_sRGB))
        return;
    double fileGamma = 0;
    const bool hasGamma = png_get_gAMA(s.png, s.info, &fileGamma) && fileGamma > 0;
    Chromaticities space;
    const bool hasChromaticities = png_get_cHRM(s.png, s.info, &space.whiteX, &space.whiteY, &space.redX,
                                                &space.redY, &space.greenX, &space.greenY, &space.blueX,
                                                &space.blueY);
    if (!hasChromaticities && (!hasGamma || std::abs(fileGamma - 1 / 2.2) < 0.01))
        return;
    *s.profile = rgbProfile(space, hasGamma ? 1 / fileGamma : 2.2);
}

const char *readPng(PngSession &s, PngHeader &header, const CancelFlag &cancel, QSize cover,
                    std::unique_ptr<PictureRows> &rows, QImage &whole, std::vector<QRgb> &scratch, Passes &passes)
{
    if (setjmp(png_jmpbuf(s.png)))
        return s.message;
    png_set_read_fn(s.png, &s, readData);
    png_set_user_limits(s.png, MaxSide, MaxSide);
    png_set_chunk_malloc_max(s.png, MaxChunkBytes);
    png_set_chunk_cache_max(s.png, MaxCachedChunks);
    static const png_byte ownChunks[] = {'e', 'X', 'I', 'f', 0, 'a', 'c', 'T', 'L', 0};
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, ownChunks, 2);
    png_set_read_user_chunk_fn(s.png, &s, readChunk);
    png_read_info(s.png, s.info);
    readColours(s);

    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &header.width, &header.height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (qint64(header.width) * header.height > MaxPicturePixels)
        return "the picture is larger than any we decode";
    header.interlaced = interlace != PNG_INTERLACE_NONE;
    header.alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    header.orientation = s.orientation;

    // Four bytes a pixel, in QRgb's order in memory: blue, green, red, alpha.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
    const int passCount = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != png_size_t(header.width) * 4)
        return "an unexpected pixel layout";

    const QSize stored(int(header.width), int(header.height));
    const QSize target = sizeToHold(stored, orientationSwapsAxes(header.orientation) ? cover.transposed() : cover);
    const RowLayout layout{.alpha = header.alpha, .bottomUp = false};
    passes = !header.interlaced ? Passes::Plain
             : header.height >= 2 && target.height() * 2 <= stored.height() ? Passes::LastOnly
                                                                             : Passes::Whole;
    if (passes == Passes::Whole) {
        whole = QImage(stored, QImage::Format_ARGB32);
        if (whole.isNull())
            return "not enough memory for the picture";
        whole.fill(0);
    } else {
        rows = std::make_unique<PictureRows>(stored, stored.width(), target, layout);
        if (!rows->ok())
            return "not enough memory for the picture";
    }
    if (passes == Passes::LastOnly)
        scratch.resize(header.width);

    for (int pass = 0; pass < passCount; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) {
            if (cancel.cancelled())
                return "cancelled";
            switch (passes) {
            case Passes::Plain:
                png_read_row(s.png, reinterpret_cast<png_bytep>(rows->row()), nullptr);
                rows->commit();
                break;
            case Passes::Whole:
                png_read_row(s.png, whole.scanLine(int(y)), nullptr);
                break;
            case Passes::LastOnly: {
                png_read_row(s.png, reinterpret_cast<png_bytep>(scratch.data()), nullptr);
                if (pass + 1 < passCount || y % 2 == 0)
                    break;
                // The odd row y stands for y - 1 and y, and the last for
                // the even row below it too.
                const qint64 count = y + 2 == header.height ? 3 : 2;
                std::memcpy(rows->row(), scratch.data(), scratch.size() * sizeof(QRgb));
                rows->commit(count);
                break;
            }
            }
        }
    }
    png_read_end(s.png, nullptr);
    return "";
}

} // namespace

ScaledDecodeResult decodePng(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    PngSessionOwner owner;
    PngSession &s = owner.session;
    s.input = &input;
    s.orientation = 1;
    s.frames = 0;
    QByteArray profile;
    s.profile = &profile;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
    if (!s.png)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    s.info = png_create_info_struct(s.png);
    if (!s.info)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));

    PngHeader header{0, 0, false, false, 1};
    std::unique_ptr<PictureRows> rows;
    QImage whole;
    std::vector<QRgb> scratch;
    Passes passes = Passes::Plain;
    const char *error = readPng(s, header, cancel, cover, rows, whole, scratch, passes);
    if (*error)
        return ScaledDecodeResult::failure(QString::fromUtf8(error));

    const QSize stored(int(header.width), int(header.height));
    QImage image;
    if (passes == Passes::Whole) {
        const QSize target =
            sizeToHold(stored, orientationSwapsAxes(header.orientation) ? cover.transposed() : cover);
        PictureRows shrunk(stored, stored.width(), target, {.alpha = header.alpha, .bottomUp = false});
        if (!shrunk.ok())
            return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
        for (int y = 0; y < stored.height(); ++y) {
            std::memcpy(shrunk.row(), whole.constScanLine(y), size_t(stored.width()) * sizeof(QRgb));
            shrunk.commit();
        }
        whole = QImage();
        image = shrunk.take();
    } else {
        image = rows->take();
    }
    if (image.isNull())
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    ScaledDecodeResult result{applyOrientation(image, header.orientation), orientedSize(stored, header.orientation), {}};
    // Even a single frame is played: it may be other than the picture
    // shown where animations are not.
    result.animated = s.frames > 0;
    result.colourProfile = std::move(profile);
    return result;
}

ScaledDecodeResult decodePngFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodePng(file, cover, cancel);
}
