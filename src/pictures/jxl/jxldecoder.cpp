#include "jxldecoder.h"

#include "colour/colourprofile.h"
#include "lazybuffer.h"
#include "picturerows.h"
#include "wholefile.h"

#include <jxl/decode.h>

#include <cstring>
#include <memory>

namespace {

// The largest JPEG XL file read.
constexpr qint64 MaxJxlFileBytes = qint64(256) << 20;

struct DecoderDestroy
{
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};

} // namespace

ScaledDecodeResult decodeJxl(QByteArrayView file, QSize cover, const CancelFlag &cancel)
{
    const std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE)
            != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(file.data()), size_t(file.size()))
               != JXL_DEC_SUCCESS)
        return ScaledDecodeResult::failure(QStringLiteral("not a JPEG XL picture"));
    JxlDecoderCloseInput(decoder.get());

    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    QSize size;
    std::unique_ptr<uint8_t[]> pixels;
    QByteArray profile;
    for (;;) {
        if (cancel.cancelled())
            return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return ScaledDecodeResult::failure(QStringLiteral("damaged data"));
            // Upright: libjxl turns the picture by its orientation.
            const bool swaps = info.orientation >= JXL_ORIENT_TRANSPOSE;
            size = swaps ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
            if (size.isEmpty() || qint64(info.xsize) * info.ysize > MaxJxlPixels)
                return ScaledDecodeResult::failure(QStringLiteral("the picture is larger than any JPEG XL we decode"));
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            // The profile of the pixels libjxl hands over.
            size_t bytes = 0;
            if (JxlDecoderGetICCProfileSize(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &bytes)
                    == JXL_DEC_SUCCESS
                && bytes > 0 && bytes <= size_t(MaxProfileBytes)) {
                profile = QByteArray(qsizetype(bytes), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<uint8_t *>(profile.data()), bytes)
                    != JXL_DEC_SUCCESS)
                    profile.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t bytes = 0;
            if (size.isEmpty() || JxlDecoderImageOutBufferSize(decoder.get(), &format, &bytes) != JXL_DEC_SUCCESS
                || bytes != size_t(size.width()) * size_t(size.height()) * 4)
                return ScaledDecodeResult::failure(QStringLiteral("damaged data"));
            pixels = lazyBuffer<uint8_t>(bytes);
            if (!pixels)
                return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.get(), bytes) != JXL_DEC_SUCCESS)
                return ScaledDecodeResult::failure(QStringLiteral("damaged data"));
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame: shrunk from libjxl's R, G, B, A bytes.
            const bool alpha = info.alpha_bits > 0;
            QImage image = shrinkRgbaBytes(pixels.get(), qsizetype(size.width()) * 4, size, cover, alpha);
            if (image.isNull())
                return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
            ScaledDecodeResult result{std::move(image), size, {}};
            result.colourProfile = std::move(profile);
            return result;
        }
        case JXL_DEC_SUCCESS:
        case JXL_DEC_NEED_MORE_INPUT:
            return ScaledDecodeResult::failure(QStringLiteral("the file ends before the picture does"));
        case JXL_DEC_ERROR:
            return ScaledDecodeResult::failure(QStringLiteral("damaged data"));
        default:
            break;
        }
    }
}

ScaledDecodeResult decodeJxlFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    QString error;
    const QByteArray bytes = readWholeFile(path, MaxJxlFileBytes, &error);
    if (!error.isEmpty())
        return ScaledDecodeResult::failure(error);
    return decodeJxl(bytes, cover, cancel);
}
