// libFuzzer target for the JPEG decoder: any bytes are decoded as a JPEG
// held in memory, at 1/8 scale, at a scale between, and at full size, and
// the results must agree with each other. Nothing is drawn.
//
//   ./fuzz.sh 60 jpeg                   (build-fuzz/fuzz/fuzz_jpeg)
//   fuzz_replay_jpeg fuzz/corpus/jpeg   (any compiler, no libFuzzer)
//
// The input is the file as it is, with nothing in front: the seeds and the
// shared corpus replay through this target unchanged, and the scale between
// is picked by the input's length, which a mutation changes freely (libjpeg
// ignores what follows the end-of-image marker).

#include "heldsize.h"
#include "jpegdecoder.h"

#include <QByteArrayView>
#include <QSize>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A header of a dozen bytes may ask for 300 megapixels, which the decoder
// rightly decodes, filling in what the stream lacks; at full size that
// takes seconds and a gigabyte, and the fuzzer would spend its time there.
// Past this size only the 1/8 decode runs, which still reads every byte.
constexpr qint64 MaxFinerDecodePixels = 4'000'000;

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_jpeg: %s\n", what);
    std::abort();
}

QSize scaledUp(QSize size, int denominator)
{
    return {(size.width() + denominator - 1) / denominator, (size.height() + denominator - 1) / denominator};
}

// Whether a scaled length is the exact one to within a pixel: libjpeg rounds
// it up, and the decoder may cut that padding off.
bool withinAPixel(int length, double exact)
{
    return length > exact - 1 && length < exact + 1;
}

// What decodeJpegScaled promises: the upright picture at one of libjpeg's
// scales, covering the natural size fitted into the cover, or, where even
// 1/8 is larger, exactly that fitted size. The scale is chosen by libjpeg's
// size, rounded up, and the picture then cut to the nearest whole size, so
// it may fall short by up to a pixel and a half.
void checkScaled(const JpegDecoded &decoded, QSize natural, QSize cover)
{
    const int denominator = decoded.scaleDenominator;
    require(denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8,
            "the scale is none of 1/1, 1/2, 1/4 and 1/8");
    require(decoded.naturalSize == natural, "the natural size depends on the scale");
    const bool atScale = withinAPixel(decoded.image.width(), double(natural.width()) / denominator)
        && withinAPixel(decoded.image.height(), double(natural.height()) / denominator);
    const bool shrunk = denominator == 8 && decoded.image.size() == sizeToHold(natural, cover);
    require(decoded.image.width() >= 1 && decoded.image.height() >= 1 && (atScale || shrunk),
            "the decoded size is neither the natural size at the scale nor the fitted size");
    const double fit = qMin(1.0, qMin(double(cover.width()) / natural.width(),
                                      double(cover.height()) / natural.height()));
    require(decoded.image.width() + 1.5 > natural.width() * fit
                && decoded.image.height() + 1.5 > natural.height() * fit,
            "the decoded picture does not cover the fitted size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    // 1. The coarsest scale: any cover of one pixel asks for 1/8.
    const JpegDecoded coarse = decodeJpegScaled(bytes, QSize(1, 1));
    if (!coarse.ok())
        return 0;
    const QSize natural = coarse.naturalSize;
    require(!natural.isEmpty(), "a decoded picture has no natural size");
    checkScaled(coarse, natural, QSize(1, 1));
    require(coarse.scaleDenominator == 8, "a one-pixel cover is not decoded at 1/8");
    if (qint64(natural.width()) * natural.height() > MaxFinerDecodePixels)
        return 0;

    // 2. A scale between, for a cover of half or a quarter of the picture.
    //    What decodes at 1/8 decodes at every scale: a fatal error in the
    //    stream is fatal whatever the scale.
    const QSize cover = scaledUp(natural, size % 2 ? 2 : 4);
    const JpegDecoded finer = decodeJpegScaled(bytes, cover);
    require(finer.ok(), "decodes at 1/8 but not at a finer scale");
    checkScaled(finer, natural, cover);

    // 3. Cancelled before it starts: fails, whatever the stream.
    CancelFlag cancelled;
    cancelled.cancel();
    require(!decodeJpegScaled(bytes, cover, cancelled).ok(), "a cancelled decode gives a picture");

    // 4. Full size, as a picture that is not shown is decoded.
    const DecodeResult full = decodeJpeg(bytes);
    require(full.ok(), "decodes at 1/8 but not at full size");
    require(full.image.size() == natural, "the full-size picture is not the natural size");
    return 0;
}
