#include "jpegdecoder.h"

#include "bytesource.h"
#include "colour/colourprofile.h"
#include "exif.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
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

// The work a stream may ask for before its bytes pay for more: blocks
// visited by all scans together (a block costs the entropy decoder tens of
// nanoseconds, a refinement scan's more). Past the first six million,
// a single scan's blocks cost two bytes each: a photo brings ten or more,
// and the flattest picture, at two bits a block, stays within the free
// ones up to about 250 megapixels. The scans of a progressive stream may
// visit 32 blocks for each byte: a flat 50 MP photo visits 6 million in
// 300 kilobytes, but a few bytes can also declare hundreds of scans, or
// end-of-band runs over millions of blocks, and libjpeg walks every block
// of every scan. A stream that asks for more fails.
constexpr qint64 UnpaidBlockVisits = 6'000'000;
constexpr qint64 BytesPerSingleScanVisit = 2;
constexpr qint64 ScanVisitsPerByte = 32;

// The coefficient buffer of a stream of several scans, in the rows of
// blocks its scans have reached: libjpeg zeroes each row as a scan first
// reaches it, so a first scan of end-of-band runs fills a gigabyte from a
// few hundred bytes. Every block a real stream first reaches costs its DC
// scan at least a bit, so each byte read pays for eight blocks (1 KiB of
// coefficients) beyond the first 24 MiB; a stream that reaches further
// fails.
constexpr qint64 UnpaidCoefficientBytes = qint64(24) << 20;
constexpr qint64 CoefficientBytesPerByteRead = 8 * DCTSIZE2 * qint64(sizeof(JCOEF));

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
    // before any row comes out; the rows of blocks (iMCU rows) any of its
    // scans reached, for each component: past them the buffer holds nothing.
    bool severalScans;
    long rowsReached[MAX_COMPONENTS];
    // The blocks all scans have visited so far; and whether the stream
    // asked for more work than its bytes pay for, which fails it.
    qint64 blockVisits;
    bool overBudget;

    const CancelFlag *cancel;
    bool cancelled;
    bool tooManyScans;
    // The size the upright picture must still cover after DCT scaling (0 x 0:
    // decode at full size), and the EXIF orientation found in the header.
    int coverWidth;
    int coverHeight;
    int orientation;
    bool headerRead; // markers after the header no longer count for the orientation
    // The colour profile: the APP2 chunks joined in order (dropped when one
    // is out of order or it grows past MaxProfileBytes), or Adobe RGB by
    // the EXIF data.
    QByteArray *profile;
    int profileChunks;
    bool profileBroken;
    bool adobeRgb;
    // CMYK pixels go through the stream's CMYK profile where it has one.
    const CmykConverter *cmykProfile;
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
[[noreturn]] void stopOverBudget(j_decompress_ptr cinfo)
{
    sessionOf(cinfo).overBudget = true;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    std::abort(); // error_exit does not return
}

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

// A marker's payload into s.marker when wanted, else skipped; its length,
// or 0 when it was skipped or empty.
int readMarker(j_decompress_ptr cinfo, bool wanted)
{
    JpegSession &s = sessionOf(cinfo);
    int length = nextByte(cinfo) << 8;
    length += nextByte(cinfo);
    length -= 2;
    if (length <= 0)
        return 0;
    if (!wanted) {
        (*cinfo->src->skip_input_data)(cinfo, length);
        return 0;
    }
    for (int i = 0; i < length; ++i)
        s.marker[i] = JOCTET(nextByte(cinfo));
    return length;
}

// APP1 markers, read for the EXIF orientation and colour space only: the
// first one in the header that gives an orientation counts (one between
// scans comes too late for the size already worked out), and no marker is
// kept, however many there are.
boolean readApp1(j_decompress_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    const int length = readMarker(cinfo, s.orientation == 1 && !s.headerRead);
    if (length == 0)
        return TRUE;
    const QByteArrayView exif(reinterpret_cast<const char *>(s.marker), length);
    s.orientation = exifOrientation(exif);
    s.adobeRgb = s.adobeRgb || exifSaysAdobeRgb(exif);
    return TRUE;
}

// APP2 markers of an ICC profile: "ICC_PROFILE\0", the chunk's number
// (from 1), the count of chunks, then its part of the profile.
boolean readApp2(j_decompress_ptr cinfo)
{
    JpegSession &s = sessionOf(cinfo);
    const int length = readMarker(cinfo, !s.headerRead && !s.profileBroken && s.profile);
    static constexpr char Signature[] = "ICC_PROFILE";
    if (length < 14 || std::memcmp(s.marker, Signature, sizeof Signature) != 0)
        return TRUE;
    const int number = s.marker[12];
    if (number != s.profileChunks + 1 || s.profile->size() + length - 14 > MaxProfileBytes) {
        s.profileBroken = true;
        return TRUE;
    }
    s.profile->append(reinterpret_cast<const char *>(s.marker) + 14, length - 14);
    ++s.profileChunks;
    return TRUE;
}

// The bytes libjpeg has taken from the source so far.
qint64 bytesTaken(const JpegSession &s)
{
    return s.delivered - qint64(s.source.bytes_in_buffer);
}

// Blocks one row of blocks (an iMCU row) of the scan under way visits.
qint64 blocksPerRow(const jpeg_decompress_struct &cinfo)
{
    const qint64 rows = cinfo.comps_in_scan > 1 ? 1 : cinfo.cur_comp_info[0]->v_samp_factor;
    return qint64(cinfo.MCUs_per_row) * (cinfo.comps_in_scan > 1 ? cinfo.blocks_in_MCU : 1) * rows;
}

// Bytes of libjpeg's coefficient buffer for one row of blocks (an iMCU
// row) of a component.
qint64 coefficientBytesPerRow(const jpeg_component_info &component)
{
    return qint64(component.width_in_blocks) * component.v_samp_factor * DCTSIZE2 * qint64(sizeof(JCOEF));
}

// The coefficients the scans have reached so far, in bytes, and how many
// rows any of them reached.
qint64 coefficientBytesReached(const JpegSession &s)
{
    qint64 bytes = 0;
    for (int c = 0; c < s.cinfo.num_components; ++c)
        bytes += s.rowsReached[c] * coefficientBytesPerRow(s.cinfo.comp_info[c]);
    return bytes;
}

long mostRowsReached(const JpegSession &s)
{
    return *std::max_element(s.rowsReached, s.rowsReached + std::max(1, s.cinfo.num_components));
}

bool visitsPaidFor(const JpegSession &s, qint64 visits)
{
    const qint64 bytes = bytesTaken(s);
    return visits <= UnpaidBlockVisits + (s.severalScans ? bytes * ScanVisitsPerByte : bytes / BytesPerSingleScanVisit);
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
    jpeg_set_marker_processor(&s.cinfo, JPEG_APP0 + 2, readApp2);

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
// the last scan. The reading stops where the data ran out: the rest of that
// scan adds nothing, and libjpeg would walk every block of it, zeroing
// buffers that may be a gigabyte for a header of a few bytes. A stream whose
// scans visit more blocks, or reach more rows of coefficients, than its
// bytes pay for fails before it gets there.
bool startDecompress(JpegSession &s)
{
    if (setjmp(s.fatalError))
        return false;
    s.severalScans = jpeg_has_multiple_scans(&s.cinfo);
    if (!s.severalScans) {
        jpeg_start_decompress(&s.cinfo);
        return true;
    }
    s.cinfo.buffered_image = TRUE;
    jpeg_start_decompress(&s.cinfo);
    bool inScan = true; // the header ends with the first scan's SOS
    for (;;) {
        if (s.cancel->cancelled())
            stopCancelled(reinterpret_cast<j_common_ptr>(&s.cinfo));
        if (s.cinfo.input_scan_number > MaxJpegScans) {
            s.tooManyScans = true;
            (*s.cinfo.err->error_exit)(reinterpret_cast<j_common_ptr>(&s.cinfo));
        }
        if (s.inputEnded)
            break;
        qint64 visits = 0;
        const long row = long(s.cinfo.input_iMCU_row);
        if (inScan) {
            visits = blocksPerRow(s.cinfo);
            qint64 newBytes = 0;
            for (int i = 0; i < s.cinfo.comps_in_scan; ++i) {
                const jpeg_component_info &component = *s.cinfo.cur_comp_info[i];
                if (row >= s.rowsReached[component.component_index])
                    newBytes += coefficientBytesPerRow(component);
            }
            if (!visitsPaidFor(s, s.blockVisits + visits)
                || coefficientBytesReached(s) + newBytes
                       > UnpaidCoefficientBytes + CoefficientBytesPerByteRead * bytesTaken(s))
                stopOverBudget(&s.cinfo);
        }
        const int status = jpeg_consume_input(&s.cinfo);
        if (inScan && (status == JPEG_ROW_COMPLETED || status == JPEG_SCAN_COMPLETED)) {
            s.blockVisits += visits;
            for (int i = 0; i < s.cinfo.comps_in_scan; ++i) {
                long &reached = s.rowsReached[s.cinfo.cur_comp_info[i]->component_index];
                reached = std::max(reached, row + 1);
            }
        }
        if (status == JPEG_REACHED_EOI)
            break;
        inScan = status == JPEG_REACHED_SOS || status == JPEG_ROW_COMPLETED;
    }
    jpeg_start_output(&s.cinfo, s.cinfo.input_scan_number);
    return true;
}

// libjpeg gives CMYK as stored. Adobe's writers, the ones that add the APP14
// marker, store it inverted: 255 means no ink. Without a profile the inks
// are taken as plain complements of red, green and blue.
void convertCmykToRgb(uchar *row, int width, bool inverted, const CmykConverter *profile)
{
    if (profile) {
        profile->convertRow(row, width);
        return;
    }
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

// A row of blocks without coefficients, as libjpeg decodes them: every
// sample at the middle of its range.
void fillWithoutCoefficients(JSAMPROW row, int width, bool cmyk, bool invertedCmyk, const CmykConverter *profile)
{
    if (cmyk) {
        std::memset(row, 128, size_t(width) * 4);
        convertCmykToRgb(row, width, invertedCmyk, profile);
        return;
    }
    auto *out = reinterpret_cast<QRgb *>(row);
    std::fill(out, out + width, qRgb(128, 128, 128));
}

// Whether the marker that stopped a single scan stops it for good: there
// are no restarts, or it is a valid marker other than a restart marker,
// which the search for the next restart marker leaves where it is; after
// any other the scan may find a restart marker further on and go on.
bool stoppedForGood(const jpeg_decompress_struct &cinfo)
{
    const int marker = cinfo.unread_marker;
    return cinfo.restart_interval == 0 || (marker >= LowestMarker && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7));
}

// Steps 6 and 7: the scanlines into the rows (four bytes a pixel), then
// finish: read the rest of the stream, where a fatal error still fails the
// picture (the byte limit bounds how far that reads).
//
// Blocks a stream gave no coefficients come out as flat grey, one row like
// the next: a single scan after its data ran out or a marker cut it short,
// and the rows of blocks no scan of several reached. Once the rows reach
// well past where the data ended (output lags the blocks by up to two
// block rows, for upsampling and smoothing), the row just decoded is
// repeated for the rest rather than decoded again: a header claiming a huge
// picture then costs nothing. A single scan whose blocks are more than
// its bytes pay for fails.
//
// A Huffman-coded scan has stopped taking data when two rows of blocks came
// out without a byte read: every block costs at least two bits, and the
// decoder holds no more than 64 bits ahead. An arithmetic-coded scan, where
// a block may cost less than a bit, has stopped when it met a marker: from
// there it decodes zeros, block by block, which mean nothing; its rows from
// there are mid-grey.
bool readRows(JpegSession &s, PictureRows *rows, int height)
{
    if (setjmp(s.fatalError))
        return false;

    const bool cmyk = s.cinfo.out_color_space == JCS_CMYK;
    const int width = int(s.cinfo.output_width);
    const bool singleScan = !s.severalScans;
    const bool arithmetic = s.cinfo.arith_code;
    const qint64 rowsPerBlockRow = qint64(s.cinfo.max_v_samp_factor) * s.cinfo.min_DCT_scaled_size;
    qint64 flatFrom = -1;
    if (s.severalScans && mostRowsReached(s) < long(s.cinfo.total_iMCU_rows))
        flatFrom = (mostRowsReached(s) + 4) * rowsPerBlockRow;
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
            convertCmykToRgb(row, width, s.cinfo.saw_Adobe_marker, s.cmykProfile);
        if (singleScan && flatFrom < 0 && s.cinfo.output_scanline % rowsPerBlockRow == 0) {
            s.blockVisits += blocksPerRow(s.cinfo);
            const qint64 now = bytesTaken(s);
            stalledRows = now == taken ? stalledRows + 1 : 0;
            taken = now;
            if (!visitsPaidFor(s, s.blockVisits))
                stopOverBudget(&s.cinfo);
            if (arithmetic && (s.inputEnded || (s.cinfo.unread_marker && stoppedForGood(s.cinfo))))
                flatFrom = qint64(s.cinfo.output_scanline) - 1;
            else if (!arithmetic && (s.inputEnded || (stallShows && stalledRows >= 2 && stoppedForGood(s.cinfo))))
                flatFrom = qint64(s.cinfo.output_scanline) + 4 * rowsPerBlockRow;
        }
        if (flatFrom >= 0 && s.cinfo.output_scanline > flatFrom) {
            // Zero bits decode to anything but flat, so the rows of blocks
            // without coefficients are written as such: mid-grey.
            if (arithmetic)
                fillWithoutCoefficients(row, width, cmyk, s.cinfo.saw_Adobe_marker, s.cmykProfile);
            // The rest is this row again. Where the data has ended there is
            // nothing left to read. Where a marker stopped a single scan, its
            // rows are skipped but the last, which is read: skipping to the
            // very end would mark the stream ended, and finishing must still
            // read the rest of it. Skipping still walks the blocks: cheap
            // for Huffman coding, which has given up on them, but an
            // arithmetic decoder decodes zeros block by block, so the skip
            // too must be paid for by the bytes read, unless the marker
            // that stopped it ends the image: then nothing is left to read.
            rows->commit(height - rows->rowsDone());
            if (s.inputEnded || s.severalScans)
                return true;
            const qint64 rowsLeft = (qint64(s.cinfo.output_height) - s.cinfo.output_scanline) / rowsPerBlockRow + 1;
            if (arithmetic && !visitsPaidFor(s, s.blockVisits + rowsLeft * blocksPerRow(s.cinfo))) {
                if (s.cinfo.unread_marker == JPEG_EOI)
                    return true;
                stopOverBudget(&s.cinfo);
            }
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
    if (s.overBudget)
        return QStringLiteral("the stream asks for more work than its data pays for");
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
    QByteArray profile;
    s.profile = &profile;
    if (!readHeader(s))
        return JpegDecoded::failure(failureText(s));
    const bool cmyk = s.cinfo.out_color_space == JCS_CMYK;
    const std::shared_ptr<const CmykConverter> cmykProfile =
        cmyk && !s.profileBroken ? cmykConverter(profile, s.cinfo.saw_Adobe_marker) : nullptr;
    s.cmykProfile = cmykProfile.get();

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
    PictureRows rows(exact, int(width), target, RowLayout{});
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
    // A CMYK picture's pixels are sRGB by now.
    if (cmyk)
        return result;
    if (!s.profileBroken && !profile.isEmpty())
        result.colourProfile = std::move(profile);
    else if (s.adobeRgb)
        result.colourProfile = adobeRgbProfile();
    return result;
}

} // namespace

int jpegScaleDenominator(QSize natural, QSize cover)
{
    if (natural.isEmpty() || cover.isEmpty())
        return 1;
    const double fit = fitScale(natural, cover);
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
