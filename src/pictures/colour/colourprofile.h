#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

// The colours of a picture as its file describes them, converted to the
// screen's with LittleCMS. A description is an ICC profile: embedded in the
// file, or made from what the file says otherwise (PNG's gamma and
// chromaticities, a bitmap's calibrated endpoints, a camera's "Adobe RGB"
// in EXIF). An empty one means sRGB, as a picture without one is shown.

// The largest profile read: real ones are a few KB, the largest seen some
// hundreds; a larger one is ignored.
constexpr qsizetype MaxProfileBytes = 4 << 20;

// Converts image (RGB32, ARGB32 or ARGB32_Premultiplied) in place from the
// picture's profile to the screen's. A profile that is broken, hostile,
// unsupported (not RGB) or too large is ignored: the picture stays as it
// is, as sRGB. The transforms are kept for the pairs of profiles met.
void convertToScreen(QImage &image, const QByteArray &pictureProfile);
// Whether a picture of that profile is converted at all (it or the
// screen's is other than sRGB).
bool convertsColours(const QByteArray &pictureProfile);

// The screen's profile (empty: sRGB), set at start and when the window
// moves to another screen; the pictures loaded after it follow it.
void setScreenProfile(const QByteArray &profile);
QByteArray screenProfile();

// Rows of CMYK pixels converted in place to sRGB through a CMYK profile,
// with the profile's own rendering intent: four bytes a pixel, C M Y K as
// stored (inverted, 255 meaning no ink, as Adobe's writers store them, or
// not), into QImage's 32-bit RGB words.
class CmykConverter
{
public:
    virtual ~CmykConverter() = default;
    virtual void convertRow(uchar *row, int width) const = 0;
};
// Null when the profile is no usable CMYK profile. Kept per profile.
std::shared_ptr<const CmykConverter> cmykConverter(const QByteArray &profile, bool inverted);

// Profiles made from what a file says of its colours, as ICC bytes (empty
// when they make no sense).
// Adobe RGB (1998): a camera's EXIF ColorSpace "uncalibrated" with
// InteropIndex "R03".
QByteArray adobeRgbProfile();
// An RGB space of its white point and primaries (CIE xy) and one gamma
// (the exponent that decodes, 2.2 for most): PNG's cHRM and gAMA.
struct Chromaticities
{
    double whiteX = 0.3127, whiteY = 0.3290;
    double redX = 0.64, redY = 0.33;
    double greenX = 0.30, greenY = 0.60;
    double blueX = 0.15, blueY = 0.06;
};
QByteArray rgbProfile(const Chromaticities &space, double gamma);
// A colour space as video and HEIF/AVIF name it (ITU-T H.273): colour
// primaries and transfer characteristics. Empty for sRGB, and for what is
// not an RGB space shown on an ordinary screen (PQ, HLG: high dynamic
// range).
QByteArray codedSpaceProfile(int primaries, int transfer);
// The same from the primaries (CIE XYZ) and per-channel gammas, as a
// bitmap's calibrated colour space gives them.
QByteArray rgbProfileFromXyz(const double red[3], const double green[3], const double blue[3], const double gamma[3]);
