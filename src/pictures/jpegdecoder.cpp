#include "jpegdecoder.h"

#include "bytesource.h"
#include "exiforientation.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

// The marker reader's count of bytes skipped looking for a marker is one of
// libjpeg's internal fields.
#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

namespace {

// A progressive stream may declare thousands of scans, each one a pass over
// the whole picture: a few kilobytes would keep the decoder busy for minutes.
constexpr int MaxJpegScans = 500;

// libjpeg's own working memory, above all the coefficient buffers of a
// progressive stream. Past this the library fails instead of allocating.
constexpr long MaxJpegWorkBytes = 1L << 30;

// How much of a stream may come before its frame is known: the markers
// before it (tables, EXIF, thumbnails, colour profiles) take a few hundred
// kilobytes in the largest camera files.
constexpr qint64 MaxJpegHeaderBytes = qint64(64) << 20;

// Even the finest quality stays under six bytes a pixel; a stream that goes
// on for more than this is a damaged one (or a tail of zeros that libjpeg
// would read to its end looking for a marker).
constexpr qint64 MaxJpegBytesPerPixel = 16;

// Bytes that are no marker, where a marker must come (after the last scan,
// between scans): writers pad with a few, a damaged or hostile file with
// gigabytes of zeros, which libjpeg would read to the end, byte by byte.
constexpr unsigned MaxSkippedBytes = 1 << 20;

constexpr int InputBufferBytes = 64 * 1024;

// The lowest valid marker code (SOF0; codes below it are not markers).
constexpr int LowestMarker = 0xc0;
constexpr int MaxMarkerBytes = 65533; // a marker's 16-bit length, less the length itself

// Everything the libjpeg calls work on, as one plain C aggregate. It lives in
// decode's frame, outside the stretch a longjmp crosses, so the functions
// that call setjmp hold nothing that has a destructor.
struct JpegSession
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    jpeg_source_mgr source;
    std::jmp_buf fatalError;

    // The input and what has been taken from it: bytes handed to libjpeg,
    // skipped ones included, and the most it may have. When the data ends
    // or reaches the limit, libjpeg gets an end-of-image marker instead.
    ByteSource *input;
    qint64 delivered;
    qint64 byteLimit;
    bool inputEnded;
    // A stream of several scans is read into libjpeg's coefficient buffers
    // before any row comes out; where its data ran out, if that was within
    // its first scan (in input block rows), or -1.
    bool severalScans;
    long endedInFirstScanAt;

    const CancelFlag *cancel;
    bool cancelled;
    bool tooManyScans;
    // The size the upright picture must still cover after DCT scaling (0 x 0:
    // decode at full size), and the EXIF orientation found in the header.
    int coverWidth;
    int coverHeight;
    int orientation;
    bool headerRead; // markers after the header no longer count for the orientation
    char message[JMSG_LENGTH_MAX];
    JOCTET buffer[InputBufferBytes];
    JOCTET marker[MaxMarkerBytes];
};

// Owns the session and destroys the decompressor on every path, failed or
// not. Destroying one that was never created is harmless: the session starts
// zeroed, so cinfo.mem is null. Destroying also abandons whatever of the
// stream is left unread.
struct JpegSessionOwner
{
    JpegSession session{};
    ~JpegSessionOwner() { jpeg_destroy_decompress(&session.cinfo); }
};

JpegSession &sessionOf(j_common_ptr cinfo)
{
    return *static_cast<JpegSession *>(cinfo->client_data);
}

JpegSession &sessionOf(j_decompress_ptr cinfo)
{
    return sessionOf(reinterpret_cast<j_common_ptr>(cinfo));
}

[[noreturn]] void onFatalError(j_common_ptr cinfo)
{
    JpegSession &session = sessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.fatalError, 1);
}

[[noreturn]] void stopCancelled(j_common_ptr cinfo)
{
    sessionOf(cinfo).cancelled = true;
    (*cinfo->err->error_exit)(cinfo);
    std::abort(); // error_exit does not return
}

// Warnings (corrupt data, a premature end) are only counted in num_warnings;
// the library's default would print them on stderr.
void onMessage(j_common_ptr)
{
}

void onProgress(j_common_ptr cinfo)
{
    JpegSession &session = sessionOf(cinfo);
    if (session.cancel->cancelled())
        stopCancelled(cinfo);
    const auto dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > MaxJpegScans) {
        session.tooManyScans = true;
        (*cinfo->err->error_exit)(cinfo);
    }
}

// The source manager: reads the input a buffer at a time. It never
// suspends: at the end of the data, or at the limit, it ends the stream with
// an end-of-image marker, as libjpeg's own sources do at the end of a file.
void initSource(j_decompress_ptr)
{
}

boolean fillInput(j_decompress_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    if (s.cancel->cancelled())
        stopCancelled(reinterpret_cast<j_common_ptr>(cinfo));
    qint64 count = 0;
    const qint64 allowed = s.byteLimit - s.delivered;
    if (cinfo->marker && cinfo->marker->discarded_bytes > MaxSkippedBytes)
        s.inputEnded = true;
    if (!s.inputEnded && allowed > 0)
        count = s.input->read(reinterpret_cast<char *>(s.buffer), std::min<qint64>(allowed, InputBufferBytes));
    if (count > 0) {
        s.delivered += count;
    } else {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s.buffer[0] = 0xff;
        s.buffer[1] = JPEG_EOI;
        count = 2;
        s.inputEnded = true;
    }
    s.source.next_input_byte = s.buffer;
    s.source.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    JpegSession &s = sessionOf(cinfo);
    if (count <= 0)
        return;
    if (size_t(count) <= s.source.bytes_in_buffer) {
        s.source.next_input_byte += count;
        s.source.bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 rest = count - qint64(s.source.bytes_in_buffer);
    s.source.bytes_in_buffer = 0;
    // Past the limit or the end, the next fill ends the stream.
    if (rest > s.byteLimit - s.delivered || !s.input->skip(rest))
        s.delivered = s.byteLimit;
    else
        s.delivered += rest;
}

void termSource(j_decompress_ptr)
{
}

int nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *source = cinfo->src;
    if (source->bytes_in_buffer == 0)
        (*source->fill_input_buffer)(cinfo);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1 markers, read for the EXIF orientation only: the first one in the
// header that gives an orientation counts (one between scans comes too late
// for the size already worked out), and no marker is kept, however many
// there are.
boolean readApp1(j_decompress_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    int length = nextByte(cinfo) << 8;
    length += nextByte(cinfo);
    length -= 2;
    if (length <= 0)
        return TRUE;
    if (s.orientation != 1 || s.headerRead) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }
    for (int i = 0; i < length; ++i)
        s.marker[i] = JOCTET(nextByte(cinfo));
    s.orientation = exifOrientation(QByteArrayView(reinterpret_cast<const char *>(s.marker), length));
    return TRUE;
}

// Steps 1 to 3: error handling, the source, the header; then the output
// colour space and size. False on a fatal error.
bool readHeader(JpegSession &s)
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
    s.source.init_source = initSource;
    s.source.fill_input_buffer = fillInput;
    s.source.skip_input_data = skipInput;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = termSource;
    s.cinfo.src = &s.source;
    s.byteLimit = MaxJpegHeaderBytes;
    s.orientation = 1;
    jpeg_set_marker_processor(&s.cinfo, JPEG_APP0 + 1, readApp1);

    // 3. The header; then the stream may run to what the frame can need.
    //    What we want out: 0xffRRGGBB words as QImage's RGB32 holds them,
    //    or CMYK, which we convert ourselves.
    jpeg_read_header(&s.cinfo, TRUE);
    s.headerRead = true;
    s.byteLimit = s.delivered + jpegByteLimit(s.cinfo.image_width, s.cinfo.image_height);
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

// Step 5: start. A stream of several scans (progressive, or one scan a
// component) is read in whole here, into libjpeg's coefficient buffers,
// before the caller allocates the picture; the output then comes from
// the last scan. The reading stops where the data ran out: the rest of
// that scan adds nothing, and libjpeg would walk every block of it, zeroing
// buffers that may be a gigabyte for a header of a few bytes.
bool startDecompress(JpegSession &s)
{
    if (setjmp(s.fatalError))
        return false;
    s.severalScans = jpeg_has_multiple_scans(&s.cinfo);
    s.endedInFirstScanAt = -1;
    if (!s.severalScans) {
        jpeg_start_decompress(&s.cinfo);
        return true;
    }
    s.cinfo.buffered_image = TRUE;
    jpeg_start_decompress(&s.cinfo);
    for (;;) {
        if (s.cancel->cancelled())
            stopCancelled(reinterpret_cast<j_common_ptr>(&s.cinfo));
        if (s.cinfo.input_scan_number > MaxJpegScans) {
            s.tooManyScans = true;
            (*s.cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&s.cinfo));
        }
        if (s.inputEnded) {
            if (s.cinfo.input_scan_number <= 1)
                s.endedInFirstScanAt = long(s.cinfo.input_iMCU_row);
            break;
        }
        if (jpeg_consume_input(&s.cinfo) == JPEG_REACHED_EOI)
            break;
    }
    jpeg_start_output(&s.cinfo, s.cinfo.input_scan_number);
    return true;
}

// libjpeg gives CMYK as stored. Adobe's writers, the ones that add the APP14
// marker, store it inverted: 255 means no ink.
void convertCmykToRgb(uchar *row, int width, bool inverted)
{
    auto *out = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x, row += 4) {
        int c = row[0], m = row[1], ye = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            ye = 255 - ye;
            k = 255 - k;
        }
        out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (ye * k + 127) / 255);
    }
}

// Steps 6 and 7: the scanlines into the rows (four bytes a pixel), then
// finish: read the rest of the stream, where a fatal error still fails the
// picture (the byte limit bounds how far that reads).
//
// Blocks a stream gave no coefficients (a single Huffman-coded scan after
// its data ran out or a marker cut it short, every block after the end of
// a first scan) come out as flat grey, one row like the next. Once the rows
// reach well past where the data ended (output lags the blocks by up to two
// block rows, for upsampling and smoothing), the row just decoded is
// repeated for the rest rather than decoded again: a header claiming a huge
// picture then costs nothing.
//
// A single scan has stopped taking data when two rows of blocks came out
// without a byte read: every block costs at least two bits, and the
// decoder holds no more than 64 bits ahead. It has stopped for good when
// there are no restart markers, or when the marker that stopped it is one
// the search for the next restart marker leaves where it is (a valid
// marker other than a restart marker); after any other it may find a
// restart marker further on and go on.
bool readRows(JpegSession &s, PictureRows *rows, int height)
{
    if (setjmp(s.fatalError))
        return false;

    const bool cmyk = s.cinfo.out_color_space == JCS_CMYK;
    const int width = int(s.cinfo.output_width);
    const bool flatAfterEnd = !s.severalScans && !s.cinfo.arith_code;
    const qint64 rowsPerBlockRow = qint64(s.cinfo.max_v_samp_factor) * s.cinfo.min_DCT_scaled_size;
    qint64 flatFrom = s.endedInFirstScanAt >= 0 ? (s.endedInFirstScanAt + 4) * rowsPerBlockRow : -1;
    const bool stallShows = qint64(s.cinfo.MCUs_per_row) * s.cinfo.blocks_in_MCU >= 32;
    qint64 taken = -1; // bytes the decoder had taken at the last block row
    int stalledRows = 0;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        if (s.cancel->cancelled())
            stopCancelled(reinterpret_cast<j_common_ptr>(&s.cinfo));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(rows->row());
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1)
            break; // a suspending source only
        if (cmyk)
            convertCmykToRgb(row, width, s.cinfo.saw_Adobe_marker);
        if (flatAfterEnd && flatFrom < 0 && s.cinfo.output_scanline % rowsPerBlockRow == 0) {
            const qint64 now = s.delivered - qint64(s.source.bytes_in_buffer);
            stalledRows = now == taken ? stalledRows + 1 : 0;
            taken = now;
            const int marker = s.cinfo.unread_marker;
            const bool stoppedForGood = s.cinfo.restart_interval == 0
                || (marker >= LowestMarker && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7));
            if (s.inputEnded || (stallShows && stalledRows >= 2 && stoppedForGood))
                flatFrom = qint64(s.cinfo.output_scanline) + 4 * rowsPerBlockRow;
        }
        if (flatFrom >= 0 && s.cinfo.output_scanline > flatFrom) {
            // The rest is this row again. Where the data has ended there is
            // nothing left to read. Where a marker stopped a single scan,
            // its rows are skipped (libjpeg then only walks its blocks,
            // which have no data) but the last, which is read: skipping to
            // the very end would mark the stream ended, and finishing must
            // still read the rest of it.
            rows->commit(height - rows->rowsDone());
            if (s.inputEnded)
                return true;
            while (s.cinfo.output_height - s.cinfo.output_scanline > 1) {
                if (s.cancel->cancelled())
                    stopCancelled(reinterpret_cast<j_common_ptr>(&s.cinfo));
                jpeg_skip_scanlines(&s.cinfo, std::min<JDIMENSION>(s.cinfo.output_height - s.cinfo.output_scanline - 1,
                                                                   JDIMENSION(64 * rowsPerBlockRow)));
            }
            row = reinterpret_cast<JSAMPROW>(rows->row());
            jpeg_read_scanlines(&s.cinfo, &row, 1);
            break;
        }
        rows->commit(1);
    }
    if (s.severalScans) {
        if (s.inputEnded)
            return true; // finishing would walk the rest of the scan
        jpeg_finish_output(&s.cinfo);
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

QString failureText(const JpegSession &s)
{
    if (s.cancelled)
        return QStringLiteral("cancelled");
    if (s.tooManyScans)
        return QStringLiteral("more than %1 scans").arg(MaxJpegScans);
    if (s.errorManager.msg_code == JERR_NO_BACKING_STORE)
        return QStringLiteral("decoding needs more than %1 MiB").arg(MaxJpegWorkBytes >> 20);
    return QString::fromLatin1(s.message);
}

QSize transposed(QSize size, bool swap)
{
    return swap ? size.transposed() : size;
}

// The decode itself, from either input. The session and the picture live
// here, outside the functions that call setjmp.
JpegDecoded decode(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    JpegSessionOwner owner;
    JpegSession &s = owner.session;
    s.input = &input;
    s.cancel = &cancel;
    s.coverWidth = qMax(0, cover.width());
    s.coverHeight = qMax(0, cover.height());
    if (!readHeader(s))
        return JpegDecoded::failure(failureText(s));

    const qint64 width = s.cinfo.output_width;
    const qint64 height = s.cinfo.output_height;
    if (width <= 0 || height <= 0)
        return JpegDecoded::failure(QStringLiteral("the picture is empty"));

    // A scaled decode rounds its size up: 5773 rows at 1/4 come out as 1444,
    // the last one mostly padding, and stretching it with the rest would
    // squeeze the picture by half a pixel. The picture is cut to the
    // nearest whole size.
    const auto scaled = [&](JDIMENSION full) { return qMax(1, qRound(double(full) / double(s.cinfo.scale_denom))); };
    const QSize exact(int(qMin<qint64>(width, scaled(s.cinfo.image_width))),
                      int(qMin<qint64>(height, scaled(s.cinfo.image_height))));
    const QSize natural = orientedSize(QSize(int(s.cinfo.image_width), int(s.cinfo.image_height)), s.orientation);
    const bool swap = orientationSwapsAxes(s.orientation);
    // Below 1/8 the rows are shrunk as they come, to what the cover needs.
    QSize target = exact;
    if (!cover.isEmpty() && s.cinfo.scale_denom == 8)
        target = transposed(sizeToHold(natural, cover), swap).boundedTo(exact);
    if (qint64(target.width()) * target.height() > MaxPicturePixels)
        return JpegDecoded::failure(
            QStringLiteral("%1 x %2 pixels is more than we decode").arg(target.width()).arg(target.height()));

    if (!startDecompress(s))
        return JpegDecoded::failure(failureText(s));
    // The rows are written four bytes a pixel, output_width of them.
    if (s.cinfo.output_width != width || s.cinfo.output_height != height || s.cinfo.output_components != 4)
        return JpegDecoded::failure(QStringLiteral("the decoder's output is not the one asked for"));
    PictureRows rows(exact, int(width), target, false, false);
    if (!rows.ok())
        return JpegDecoded::failure(QStringLiteral("not enough memory for the picture"));
    if (!readRows(s, &rows, exact.height()))
        return JpegDecoded::failure(failureText(s));
    if (cancel.cancelled())
        return JpegDecoded::failure(QStringLiteral("cancelled"));

    JpegDecoded result;
    result.naturalSize = natural;
    result.scaleDenominator = int(s.cinfo.scale_denom);
    result.image = applyOrientation(rows.take(), s.orientation);
    return result;
}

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

qint64 jpegByteLimit(qint64 width, qint64 height)
{
    return MaxJpegBytesPerPixel * std::max<qint64>(width, 1) * std::max<qint64>(height, 1);
}

DecodeResult decodeJpeg(QByteArrayView data)
{
    if (data.isEmpty())
        return DecodeResult::failure(QStringLiteral("the file is empty"));
    MemoryByteSource input(data);
    JpegDecoded decoded = decode(input, QSize(), CancelFlag::never());
    return {std::move(decoded.image), std::move(decoded.error)};
}

JpegDecoded decodeJpegScaled(QByteArrayView data, QSize cover, const CancelFlag &cancel)
{
    if (data.isEmpty())
        return JpegDecoded::failure(QStringLiteral("the file is empty"));
    MemoryByteSource input(data);
    return decode(input, cover, cancel);
}

JpegDecoded decodeJpegStream(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    return decode(input, cover, cancel);
}

JpegDecoded decodeJpegFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return JpegDecoded::failure(file.error());
    return decode(file, cover, cancel);
}
