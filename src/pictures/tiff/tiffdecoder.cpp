#include "tiffdecoder.h"

#include "colour/colourprofile.h"
#include "exif.h"
#include "filedescriptor.h"
#include "filename.h"
#include "heldsize.h"
#include "lazybuffer.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most libtiff may allocate at once (a strip or tile buffer, a table).
constexpr tmsize_t MaxSingleAllocation = tmsize_t(256) << 20;
// The most a band of decoded rows may take (4 bytes a pixel).
constexpr qint64 MaxBandBytes = qint64(64) << 20;

// Where libtiff reads from: a file by its descriptor, or bytes in memory.
struct TiffInput
{
    int fd = -1;
    QByteArrayView bytes;
    toff_t size = 0;
    toff_t position = 0;
    char error[256] = {};
};

tmsize_t readInput(thandle_t handle, void *into, tmsize_t count)
{
    auto *input = static_cast<TiffInput *>(handle);
    if (count <= 0 || input->position >= input->size)
        return 0;
    const tmsize_t available = tmsize_t(std::min<toff_t>(toff_t(count), input->size - input->position));
    tmsize_t done = 0;
    if (input->fd >= 0) {
        while (done < available) {
            const ssize_t got = ::pread(input->fd, static_cast<char *>(into) + done, size_t(available - done),
                                        off_t(input->position + toff_t(done)));
            if (got <= 0)
                break;
            done += got;
        }
    } else {
        std::memcpy(into, input->bytes.data() + input->position, size_t(available));
        done = available;
    }
    input->position += toff_t(done);
    return done;
}

tmsize_t writeNothing(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekInput(thandle_t handle, toff_t offset, int whence)
{
    auto *input = static_cast<TiffInput *>(handle);
    toff_t base = whence == SEEK_CUR ? input->position : whence == SEEK_END ? input->size : 0;
    input->position = base + offset;
    return input->position;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return static_cast<TiffInput *>(handle)->size;
}

int mapNothing(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

int onError(TIFF *, void *userData, const char *, const char *format, va_list arguments)
{
    auto *input = static_cast<TiffInput *>(userData);
    if (!input->error[0])
        std::vsnprintf(input->error, sizeof input->error, format, arguments);
    return 1;
}

int onWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
struct OptionsFreer
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

struct RgbaImage
{
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaImage()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

ScaledDecodeResult failure(const TiffInput &input, const char *otherwise)
{
    return ScaledDecodeResult::failure(QString::fromUtf8(input.error[0] ? input.error : otherwise));
}

// libtiff's pixels (R, G, B, A in memory, alpha premultiplied) as QRgb
// with straight alpha.
void toStraightRgb(const uint32_t *from, QRgb *to, int count)
{
    for (int x = 0; x < count; ++x) {
        const uint32_t p = from[x];
        to[x] = qUnpremultiply(qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p))));
    }
}

ScaledDecodeResult decode(TiffInput &input, QSize cover, const CancelFlag &cancel)
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &input);
    const std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "rm", &input, readInput, writeNothing,
                                                                  seekInput, closeNothing, sizeOf, mapNothing,
                                                                  unmapNothing, options.get()));
    if (!tif)
        return failure(input, "not a TIFF picture");

    char message[1024] = {};
    RgbaImage rgba;
    if (!TIFFRGBAImageOK(tif.get(), message) || !TIFFRGBAImageBegin(&rgba.image, tif.get(), 1, message))
        return ScaledDecodeResult::failure(QString::fromUtf8(input.error[0] ? input.error : message));
    rgba.begun = true;
    TIFFRGBAImage &image = rgba.image;
    // The rows as stored, top first: the orientation is applied after, as
    // for the other kinds (libtiff would only flip, not turn).
    const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
    image.orientation = image.req_orientation = ORIENTATION_TOPLEFT;

    const QSize stored(int(std::min<uint32_t>(image.width, INT_MAX)), int(std::min<uint32_t>(image.height, INT_MAX)));
    if (stored.isEmpty() || qint64(image.width) * image.height > MaxPicturePixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no sensible size"));

    // Bands of whole strips or tiles, so that none is decoded twice.
    uint32_t bandRows = 0;
    if (TIFFIsTiled(tif.get()))
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::clamp<uint32_t>(bandRows, 1, image.height);
    const QSize target = sizeToHold(stored, orientationSwapsAxes(orientation) ? cover.transposed() : cover);
    PictureRows rows(stored, stored.width(), target, {.alpha = image.alpha != 0, .bottomUp = false});
    if (!rows.ok())
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    // The page's ICC profile; a CMYK page is already RGB here, and its
    // profile, of another colour model, is left out by the conversion.
    QByteArray profile;
    uint32_t profileBytes = 0;
    void *profileData = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &profileBytes, &profileData) && profileData
        && profileBytes <= uint32_t(MaxProfileBytes))
        profile = QByteArray(static_cast<const char *>(profileData), qsizetype(profileBytes));
    const auto finish = [&]() -> ScaledDecodeResult {
        QImage picture = rows.take();
        if (picture.isNull())
            return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
        ScaledDecodeResult result{applyOrientation(picture, orientation), orientedSize(stored, orientation), {}};
        result.colourProfile = profile;
        return result;
    };

    // A strip taller than a band (often one strip for the whole page) is
    // read a row at a time, each converted by libtiff's own routine for the
    // page's kind of pixels; only a page of separate planes or of
    // subsampled YCbCr is read in bands, each from the strip's start.
    if (!TIFFIsTiled(tif.get()) && bandRows > uint32_t(MaxTiffBandRows) && image.isContig
        && image.photometric != PHOTOMETRIC_YCBCR && image.put.contig) {
        std::vector<unsigned char> scanline(size_t(std::max<tmsize_t>(0, TIFFScanlineSize(tif.get()))));
        std::vector<uint32_t> line(image.width);
        if (scanline.empty())
            return failure(input, "damaged data");
        for (uint32_t y = 0; y < image.height; ++y) {
            if (cancel.cancelled())
                return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
            if (TIFFReadScanline(tif.get(), scanline.data(), y, 0) < 0)
                return failure(input, "damaged data");
            (*image.put.contig)(&image, line.data(), 0, y, image.width, 1, 0, 0, scanline.data());
            toStraightRgb(line.data(), rows.row(), stored.width());
            rows.commit();
        }
        return finish();
    }
    bandRows = std::min<uint32_t>(bandRows, MaxTiffBandRows);
    // Rows of tiles or strips as short as a few rows would call libtiff for
    // every few rows: bands of at least 64 rows, in whole strips, as far as
    // MaxBandBytes allows.
    if (bandRows < 64 && qint64(image.width) * 64 * 4 <= MaxBandBytes)
        bandRows = std::min<uint32_t>(image.height, (64 + bandRows - 1) / bandRows * bandRows);
    if (qint64(image.width) * bandRows * 4 > MaxBandBytes)
        return ScaledDecodeResult::failure(QStringLiteral("the picture's strips or tiles are too large to decode"));

    const std::unique_ptr<uint32_t[]> band = lazyBuffer<uint32_t>(size_t(image.width) * bandRows);
    if (!band)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    for (uint32_t top = 0; top < image.height; top += bandRows) {
        if (cancel.cancelled())
            return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
        const uint32_t count = std::min(bandRows, image.height - top);
        image.row_offset = int(top);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.get(), image.width, count))
            return failure(input, "damaged data");
        for (uint32_t y = 0; y < count; ++y) {
            toStraightRgb(band.get() + size_t(y) * image.width, rows.row(), stored.width());
            rows.commit();
        }
    }
    return finish();
}

} // namespace

ScaledDecodeResult decodeTiff(QByteArrayView file, QSize cover, const CancelFlag &cancel)
{
    TiffInput input;
    input.bytes = file;
    input.size = toff_t(file.size());
    return decode(input, cover, cancel);
}

ScaledDecodeResult decodeTiffFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    const FileDescriptor fd(::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        return ScaledDecodeResult::failure(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return ScaledDecodeResult::failure(QStringLiteral("not a regular file"));
    TiffInput input;
    input.fd = fd.get();
    input.size = toff_t(status.st_size);
    return decode(input, cover, cancel);
}
