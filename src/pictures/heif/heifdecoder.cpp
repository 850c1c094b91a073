/*
 * Decodes a HEIF file's primary image. It first tries the row-by-row HEVC tile reader, and when
 * that declines the file it decodes the whole picture through libheif. decodeHeif starts from
 * bytes in memory. decodeHeifFile starts from a path and reads only boxes and tiles for the tiled
 * path, loading the whole file only for the fallback. decodeWholeHeif keeps the libheif context,
 * primary handle, options and decoded image in unique_ptrs, checks size and cancellation between
 * steps, and shrinks the RGBA result to cover.
 */
#include "heifdecoder.h"

#include "colour/colourprofile.h"
#include "heifsource.h"
#include "heiftiles.h"

#include "picturelimits.h"
#include "picturerows.h"
#include "wholefile.h"

#include <libheif/heif.h>

#include <memory>

namespace {

// These deleters free each libheif object on every early return. In decodeWholeHeif the pointers
// are declared so that the image, options and handle are released before the context that made
// them.
struct ContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// Prefers libheif's own message; a null or empty message gives the fallback text instead.
ScaledDecodeResult failure(const heif_error &error, const char *otherwise)
{
    return ScaledDecodeResult::failure(
        QString::fromUtf8(error.message && *error.message ? error.message : otherwise));
}

// An ICC profile the file gives, or one made from its coded colour space.
QByteArray heifProfile(const heif_image_handle *handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // An embedded profile is copied as it stands, but is refused when its size is zero or over
    // MaxProfileBytes.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t bytes = heif_image_handle_get_raw_color_profile_size(handle);
        if (bytes == 0 || bytes > size_t(MaxProfileBytes))
            return {};
        QByteArray profile(qsizetype(bytes), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
            return {};
        return profile;
    }
    // Otherwise the nclx primaries and transfer build a profile, and the nclx struct is freed once
    // that is done. A failed or absent nclx gives no profile.
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return {};
    const QByteArray profile = codedSpaceProfile(nclx->color_primaries, nclx->transfer_characteristics);
    heif_nclx_color_profile_free(nclx);
    return profile;
}

} // namespace

ScaledDecodeResult decodeHeif(QByteArrayView file, QSize cover, const CancelFlag &cancel)
{
    // nullopt means the tiled reader does not follow this file, so libheif takes it. A failure
    // result from the tiled reader is returned as is and not retried.
    if (std::optional<ScaledDecodeResult> tiled = decodeHeicTiles(MemoryHeifSource(file), cover, cancel))
        return std::move(*tiled);
    return decodeWholeHeif(file, cover, cancel);
}

ScaledDecodeResult decodeWholeHeif(QByteArrayView file, QSize cover, const CancelFlag &cancel)
{
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    // libheif refuses a side longer than this; the pixel count is checked
    // below.
    heif_context_set_maximum_image_size_limit(context.get(), MaxHeifSide);
    // Without copy, libheif reads file in place, so the bytes must stay valid until the context is
    // freed when this function returns.
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), file.data(), size_t(file.size()), nullptr);
    if (error.code != heif_error_Ok)
        return failure(error, "not a HEIF picture");

    heif_image_handle *primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    // Wrapped before the error check, so a handle handed back along with an error is still
    // released.
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    if (error.code != heif_error_Ok || !handle)
        return failure(error, "the file holds no picture");
    const qint64 width = heif_image_handle_get_width(handle.get()), height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no size"));
    // The product is computed in qint64: 8000 × 8000 = 64,000,000 passes, while 8001 × 8000 fails.
    if (width * height > MaxHeifPixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture is larger than any HEIF we decode"));
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    // Deeper samples come out at 8 bits, so each interleaved RGBA pixel is four bytes, which the
    // stride check below relies on.
    options->convert_hdr_to_8bit = 1;
    heif_image *decodedImage = nullptr;
    error = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                              options.get());
    const std::unique_ptr<heif_image, ImageRelease> decoded(decodedImage);
    if (error.code != heif_error_Ok || !decoded)
        return failure(error, "damaged data");
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));

    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const QSize size(heif_image_get_width(decoded.get(), heif_channel_interleaved),
                     heif_image_get_height(decoded.get(), heif_channel_interleaved));
    // A stride under width × 4 could not hold a row of RGBA pixels, and shrinkRgbaBytes would read
    // past it.
    if (!pixels || size.isEmpty() || stride < size.width() * 4)
        return ScaledDecodeResult::failure(QStringLiteral("damaged data"));

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    QImage image = shrinkRgbaBytes(pixels, stride, size, cover, alpha);
    if (image.isNull())
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    // The full decoded size travels with the shrunk image.
    ScaledDecodeResult result{std::move(image), size, {}};
    result.colourProfile = heifProfile(handle.get());
    return result;
}

ScaledDecodeResult decodeHeifFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    // The file is opened for piecewise reads, so a tiled picture is decoded without loading it
    // whole.
    const FileHeifSource source(path);
    if (!source.ok())
        return ScaledDecodeResult::failure(source.error());
    if (std::optional<ScaledDecodeResult> tiled = decodeHeicTiles(source, cover, cancel))
        return std::move(*tiled);
    QString error;
    // The whole file is read, up to MaxHeifFileBytes, only when the tiled reader declines. A
    // non-empty error string is what marks failure.
    const QByteArray bytes = readWholeFile(path, MaxHeifFileBytes, &error);
    if (!error.isEmpty())
        return ScaledDecodeResult::failure(error);
    return decodeWholeHeif(bytes, cover, cancel);
}
