#include "jpegdecoder.h"

#include "exiforientation.h"
#include "picturelimits.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A progressive stream may declare thousands of scans, each one a pass over
// the whole picture: a few kilobytes would keep the decoder busy for minutes.
constexpr int MaxJpegScans = 500;

// libjpeg's own working memory, above all the coefficient buffers of a
// progressive stream. Past this the library fails instead of allocating.
constexpr long MaxJpegWorkBytes = 1L << 30;

// Everything the libjpeg calls work on, as one plain C aggregate. It lives in
// decodeJpeg's frame, outside the stretch a longjmp crosses, so the functions
// that call setjmp hold nothing that has a destructor.
struct JpegSession
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    std::jmp_buf fatalError;
    bool tooManyScans;
    // The size the upright picture must still cover after DCT scaling (0 x 0:
    // decode at full size), and the EXIF orientation found in the header.
    int coverWidth;
    int coverHeight;
    int orientation;
    char message[JMSG_LENGTH_MAX];
};

// Where the compressed stream comes from: memory, or a file read as the
// decoder goes, so a large file never sits in memory whole.
struct JpegInput
{
    const unsigned char *data;
    unsigned long size;
    std::FILE *file;
};

// Owns the session and destroys the decompressor on every path, failed or
// not. Destroying one that was never created is harmless: the session starts
// zeroed, so cinfo.mem is null.
struct JpegSessionOwner
{
    JpegSession session{};
    ~JpegSessionOwner() { jpeg_destroy_decompress(&session.cinfo); }
};

JpegSession &sessionOf(j_common_ptr cinfo)
{
    return *static_cast<JpegSession *>(cinfo->client_data);
}

[[noreturn]] void onFatalError(j_common_ptr cinfo)
{
    JpegSession &session = sessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.fatalError, 1);
}

// Warnings (corrupt data, a premature end) are only counted in num_warnings;
// the library's default would print them on stderr.
void onMessage(j_common_ptr)
{
}

void onProgress(j_common_ptr cinfo)
{
    const auto dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > MaxJpegScans) {
        sessionOf(cinfo).tooManyScans = true;
        (*cinfo->err->error_exit)(cinfo);
    }
}

// Steps 1 to 3: error handling, the memory source, the header; then the
// output colour space and size. False on a fatal error.
bool readHeader(JpegSession &s, const JpegInput &input)
{
    // 1. A private error manager: a fatal error longjmps back here.
    s.cinfo.err = jpeg_std_error(&s.errorManager);
    s.errorManager.error_exit = onFatalError;
    s.errorManager.output_message = onMessage;
    s.cinfo.client_data = &s;
    if (setjmp(s.fatalError))
        return false;

    // 2. The decompressor, its limits and the source.
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = MaxJpegWorkBytes;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    if (input.file)
        jpeg_stdio_src(&s.cinfo, input.file);
    else
        jpeg_mem_src(&s.cinfo, input.data, input.size);
    // EXIF lives in APP1; it is read only for the orientation.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);

    // 3. The header, and what we want out: 0xffRRGGBB words as QImage's RGB32
    //    holds them, or CMYK, which we convert ourselves.
    jpeg_read_header(&s.cinfo, TRUE);
    s.orientation = 1;
    for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int found = exifOrientation(
                QByteArrayView(reinterpret_cast<const char *>(m->data), qsizetype(m->data_length)));
            if (found != 1) {
                s.orientation = found;
                break;
            }
        }
    }
    switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        s.cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        s.cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        std::snprintf(s.message, sizeof s.message, "unsupported colour space %d",
                      int(s.cinfo.jpeg_color_space));
        return false;
    }
    // 4. The coarsest DCT scale whose output still covers the frame.
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = unsigned(jpegScaleDenominator(
        orientedSize(QSize(int(s.cinfo.image_width), int(s.cinfo.image_height)), s.orientation),
        QSize(s.coverWidth, s.coverHeight)));
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

// Step 5: start. A progressive stream is read in whole here, into libjpeg's
// own buffers, before the caller allocates the picture.
bool startDecompress(JpegSession &s)
{
    if (setjmp(s.fatalError))
        return false;
    jpeg_start_decompress(&s.cinfo);
    return true;
}

// Steps 6 and 7: the scanlines into the caller's rows (four bytes a pixel,
// allocated for the size readHeader found), then finish.
bool readRows(JpegSession &s, unsigned char *firstRow, long bytesPerLine)
{
    if (setjmp(s.fatalError))
        return false;

    // 6. The rows, straight into the picture.
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = firstRow + long(s.cinfo.output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1)
            break; // a suspending source only; finish reports it
    }

    // 7. Finish: reads the rest of the stream (warnings only, or fatal).
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

// libjpeg gives CMYK as stored. Adobe's writers, the ones that add the APP14
// marker, store it inverted: 255 means no ink.
void convertCmykToRgb(QImage &image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *in = image.scanLine(y);
        QRgb *out = reinterpret_cast<QRgb *>(in);
        for (int x = 0; x < image.width(); ++x, in += 4) {
            int c = in[0], m = in[1], ye = in[2], k = in[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                ye = 255 - ye;
                k = 255 - k;
            }
            out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (ye * k + 127) / 255);
        }
    }
}

QString failureText(const JpegSession &s)
{
    if (s.tooManyScans)
        return QStringLiteral("more than %1 scans").arg(MaxJpegScans);
    if (s.errorManager.msg_code == JERR_NO_BACKING_STORE)
        return QStringLiteral("decoding needs more than %1 MiB").arg(MaxJpegWorkBytes >> 20);
    return QString::fromLatin1(s.message);
}


// A scaled decode rounds its size up: 5773 rows at 1/4 come out as 1444,
// the last one mostly padding, and stretching it with the rest would squeeze
// the picture by half a pixel. The picture is cut to the nearest whole size,
// sharing the decoded pixels rather than copying them.
QImage withoutScalingPad(QImage image, const jpeg_decompress_struct &cinfo)
{
    const auto scaled = [&](JDIMENSION full) {
        return qMax(1, qRound(double(full) / double(cinfo.scale_denom)));
    };
    const QSize exact(qMin(image.width(), scaled(cinfo.image_width)), qMin(image.height(), scaled(cinfo.image_height)));
    if (exact == image.size())
        return image;
    auto *whole = new QImage(std::move(image));
    return QImage(whole->bits(), exact.width(), exact.height(), whole->bytesPerLine(), whole->format(),
                  [](void *kept) { delete static_cast<QImage *>(kept); }, whole);
}

// The decode itself, from either input. The session and the picture live
// here, outside the functions that call setjmp.
JpegDecoded decode(const JpegInput &input, QSize cover)
{
    JpegSessionOwner owner;
    JpegSession &s = owner.session;
    s.coverWidth = qMax(0, cover.width());
    s.coverHeight = qMax(0, cover.height());
    if (!readHeader(s, input))
        return JpegDecoded::failure(failureText(s));

    const qint64 width = s.cinfo.output_width;
    const qint64 height = s.cinfo.output_height;
    if (width <= 0 || height <= 0)
        return JpegDecoded::failure(QStringLiteral("the picture is empty"));
    if (width * height > MaxPicturePixels)
        return JpegDecoded::failure(
            QStringLiteral("%1 x %2 pixels is more than we decode").arg(width).arg(height));

    if (!startDecompress(s))
        return JpegDecoded::failure(failureText(s));
    // The rows are written four bytes a pixel into a picture of this size.
    if (s.cinfo.output_width != width || s.cinfo.output_height != height
        || s.cinfo.output_components != 4)
        return JpegDecoded::failure(QStringLiteral("the decoder's output is not the one asked for"));
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return JpegDecoded::failure(QStringLiteral("not enough memory for the picture"));
    if (!readRows(s, image.bits(), long(image.bytesPerLine())))
        return JpegDecoded::failure(failureText(s));

    if (s.cinfo.out_color_space == JCS_CMYK)
        convertCmykToRgb(image, s.cinfo.saw_Adobe_marker);

    JpegDecoded result;
    result.naturalSize = orientedSize(QSize(int(s.cinfo.image_width), int(s.cinfo.image_height)), s.orientation);
    result.scaleDenominator = int(s.cinfo.scale_denom);
    result.image = applyOrientation(withoutScalingPad(std::move(image), s.cinfo), s.orientation);
    return result;
}

// A file opened for reading, without waiting on a FIFO or a device, and
// only if it is a regular file. Closed with the object.
class JpegFile
{
public:
    explicit JpegFile(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            m_error = QStringLiteral("cannot open the file: %1").arg(qt_error_string(errno));
            return;
        }
        struct stat status;
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            m_error = QStringLiteral("not a regular file");
            ::close(fd);
            return;
        }
        m_file = ::fdopen(fd, "rb");
        if (!m_file) {
            m_error = QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
            ::close(fd);
        }
    }
    ~JpegFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    JpegFile(const JpegFile &) = delete;
    JpegFile &operator=(const JpegFile &) = delete;

    std::FILE *get() const { return m_file; }
    const QString &error() const { return m_error; }

private:
    std::FILE *m_file = nullptr;
    QString m_error;
};

} // namespace

int jpegScaleDenominator(QSize natural, QSize cover)
{
    if (natural.isEmpty() || cover.isEmpty())
        return 1;
    // The size the picture is drawn at when fitted into cover: never larger
    // than it is.
    const double fit = qMin(1.0, qMin(double(cover.width()) / natural.width(),
                                      double(cover.height()) / natural.height()));
    const double needWidth = natural.width() * fit;
    const double needHeight = natural.height() * fit;
    for (int denominator : {8, 4, 2}) {
        // The size the decode keeps: libjpeg rounds up, and the padding that
        // brings is cut back to the nearest whole size.
        const qint64 width = qMax(1, qRound(double(natural.width()) / denominator));
        const qint64 height = qMax(1, qRound(double(natural.height()) / denominator));
        if (width >= needWidth && height >= needHeight)
            return denominator;
    }
    return 1;
}

DecodeResult decodeJpeg(QByteArrayView data)
{
    if (data.isEmpty())
        return DecodeResult::failure(QStringLiteral("the file is empty"));
    JpegDecoded decoded = decode({reinterpret_cast<const unsigned char *>(data.data()),
                                  static_cast<unsigned long>(data.size()), nullptr},
                                 QSize());
    return {std::move(decoded.image), std::move(decoded.error)};
}

JpegDecoded decodeJpegScaled(QByteArrayView data, QSize cover)
{
    if (data.isEmpty())
        return JpegDecoded::failure(QStringLiteral("the file is empty"));
    return decode({reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned long>(data.size()),
                   nullptr},
                  cover);
}

JpegDecoded decodeJpegFile(const QString &path, QSize cover)
{
    const JpegFile file(path);
    if (!file.get())
        return JpegDecoded::failure(file.error());
    return decode({nullptr, 0, file.get()}, cover);
}
