// libFuzzer target for the colour profile path: any bytes taken as a
// picture's profile, and as the screen's, converting a small picture. A
// profile that cannot be used leaves the pixels as they are; none crashes.
//
//   ./fuzz.sh 60 icc                   (build-fuzz/fuzz/fuzz_icc)
//   fuzz_replay_icc fuzz/corpus/icc    (any compiler, no libFuzzer)

#include "colour/colourprofile.h"
#include "fuzzraster.h"

#include <cstdint>

namespace {

QImage gradient()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 16, 255 - x * 8, 128 + y * 8));
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray profile(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage original = gradient();

    QImage picture = original;
    convertToScreen(picture, profile);
    fuzzRequire(picture.size() == original.size() && picture.format() == original.format(), "fuzz_icc",
                "the conversion changed the picture's size or format");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            fuzzRequire(qAlpha(picture.pixel(x, y)) == qAlpha(original.pixel(x, y)), "fuzz_icc",
                        "the conversion changed the alpha");

    setScreenProfile(profile);
    QImage onScreen = original;
    convertToScreen(onScreen, adobeRgbProfile());
    setScreenProfile({});
    return 0;
}
