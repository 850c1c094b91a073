#include "colourprofile.h"

#include "colourlut.h"

#include <lcms2.h>

#include <QList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <array>
#include <iterator>
#include <utility>

#include <memory>
#include <mutex>
#include <thread>

namespace {

struct ProfileClose
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete
{
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::shared_ptr<const PixelTransform>;

// LittleCMS reports a broken profile through this; the profile is then
// simply not used.
void ignoreError(cmsContext, cmsUInt32Number, const char *) {}

// From how many pixels a conversion is shared with a second thread.
constexpr qint64 ParallelPixels = 1 << 18;

// The transforms made, the newest last; a few pairs are met in a show.
constexpr int KeptTransforms = 8;

struct Cache
{
    std::mutex mutex;
    QByteArray screen;
    // Per picture profile, for the screen profile of the time.
    QList<std::pair<QByteArray, Transform>> transforms;
};

Cache &cache()
{
    static Cache instance;
    static std::once_flag quiet;
    std::call_once(quiet, [] { cmsSetLogErrorHandler(ignoreError); });
    return instance;
}

Profile openProfile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Profile(cmsCreate_sRGBProfile());
    if (bytes.size() > MaxProfileBytes)
        return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// The transform between a space and itself.
class Identity : public PixelTransform
{
public:
    void apply(QRgb *, int) const override {}
};

// An RGB profile's curves and its matrix to CIE XYZ (columns: the red,
// green and blue colorants), when that is all it is: LittleCMS would use a
// table of the profile instead where it has one.
struct Shaper
{
    std::array<const cmsToneCurve *, 3> curves{};
    std::array<double, 9> toXyz{};
};

std::optional<Shaper> shaperOf(cmsHPROFILE profile)
{
    if (!cmsIsMatrixShaper(profile))
        return std::nullopt;
    for (const cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                        cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigBToD0Tag})
        if (cmsIsTag(profile, table))
            return std::nullopt;
    Shaper shaper;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        shaper.curves[size_t(c)] = static_cast<const cmsToneCurve *>(cmsReadTag(profile, curves[c]));
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, colorants[c]));
        if (!shaper.curves[size_t(c)] || !xyz)
            return std::nullopt;
        shaper.toXyz[size_t(c)] = xyz->X;
        shaper.toXyz[size_t(3 + c)] = xyz->Y;
        shaper.toXyz[size_t(6 + c)] = xyz->Z;
    }
    return shaper;
}

std::optional<std::array<double, 9>> inverse(const std::array<double, 9> &m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
                     + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!(std::abs(det) > 1e-9))
        return std::nullopt;
    return std::array<double, 9>{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                                 (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                                 (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                                 (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                                 (m[0] * m[4] - m[1] * m[3]) / det};
}

// The transform between two plain matrix-shaper profiles, as LittleCMS
// computes it for the relative colorimetric intent; null when they are not.
Transform shaperTransform(cmsHPROFILE from, cmsHPROFILE to)
{
    const std::optional<Shaper> picture = shaperOf(from), screen = shaperOf(to);
    if (!picture || !screen)
        return nullptr;
    const std::optional<std::array<double, 9>> fromXyz = inverse(screen->toXyz);
    if (!fromXyz)
        return nullptr;
    std::array<float, 9> matrix{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += (*fromXyz)[size_t(row * 3 + k)] * picture->toXyz[size_t(k * 3 + column)];
            matrix[size_t(row * 3 + column)] = float(sum);
        }
    std::array<std::array<float, 256>, 3> decode{};
    std::array<std::vector<quint8>, 3> encode;
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v)
            decode[size_t(c)][size_t(v)] = cmsEvalToneCurveFloat(picture->curves[size_t(c)], float(v) / 255.0f);
        // The screen's value for a light is the one its curve puts nearest:
        // value v from where light passes the curve halfway between v - 1
        // and v (a curve runs upwards).
        std::array<float, 256> halfway{};
        for (int v = 1; v < 256; ++v)
            halfway[size_t(v)] = cmsEvalToneCurveFloat(screen->curves[size_t(c)], (float(v) - 0.5f) / 255.0f);
        encode[size_t(c)].resize(ShaperMatrix::EncodeSteps);
        int value = 0;
        for (int i = 0; i < ShaperMatrix::EncodeSteps; ++i) {
            const float light = float(i) / float(ShaperMatrix::EncodeSteps - 1);
            while (value < 255 && halfway[size_t(value + 1)] <= light)
                ++value;
            encode[size_t(c)][size_t(i)] = quint8(value);
        }
    }
    auto transform = std::make_shared<const ShaperMatrix>(decode, matrix, encode);
    // Nothing to do: the picture is in the screen's space.
    if (transform->leavesPixels())
        return std::make_shared<const Identity>();
    return transform;
}

// A transform from the picture's profile to the screen's, relative
// colorimetric: the curves and matrices of both where that is all they are,
// else LittleCMS's transform sampled into a table; null when either profile
// is unusable. Either is only read once made, by any thread.
Transform makeTransform(const QByteArray &picture, const QByteArray &screen)
{
    const Profile from = openProfile(picture);
    const Profile to = openProfile(screen);
    if (!from || !to || cmsGetColorSpace(from.get()) != cmsSigRgbData || cmsGetColorSpace(to.get()) != cmsSigRgbData)
        return nullptr;
    if (Transform shaper = shaperTransform(from.get(), to.get()))
        return shaper;
    const std::unique_ptr<void, TransformDelete> transform(
        cmsCreateTransform(from.get(), TYPE_RGB_16, to.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform)
        return nullptr;
    return std::make_shared<const ColourLut>([&transform](quint16 *rgb, int count) {
        cmsDoTransform(transform.get(), rgb, rgb, cmsUInt32Number(count));
    });
}

Transform transformFor(const QByteArray &picture)
{
    Cache &kept = cache();
    const std::lock_guard lock(kept.mutex);
    for (qsizetype i = 0; i < kept.transforms.size(); ++i) {
        if (kept.transforms[i].first == picture) {
            kept.transforms.move(i, kept.transforms.size() - 1);
            return kept.transforms.last().second;
        }
    }
    Transform transform = makeTransform(picture, kept.screen);
    if (kept.transforms.size() >= KeptTransforms)
        kept.transforms.removeFirst();
    // A profile that cannot be used is kept too, as none, so it is not
    // opened again.
    kept.transforms.append({picture, transform});
    return transform;
}

QByteArray saved(cmsHPROFILE profile)
{
    const Profile owner(profile);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    return bytes;
}

// An RGB profile of the space, each channel decoded by its curve (which
// it takes over).
QByteArray rgbProfileWithCurves(const Chromaticities &space, std::array<cmsToneCurve *, 3> curves)
{
    QByteArray bytes;
    if (curves[0] && curves[1] && curves[2]) {
        cache(); // errors quiet
        const cmsCIExyY white{space.whiteX, space.whiteY, 1.0};
        const cmsCIExyYTRIPLE primaries{{space.redX, space.redY, 1.0}, {space.greenX, space.greenY, 1.0},
                                        {space.blueX, space.blueY, 1.0}};
        bytes = saved(cmsCreateRGBProfile(&white, &primaries, curves.data()));
    }
    for (cmsToneCurve *curve : curves)
        if (curve)
            cmsFreeToneCurve(curve);
    return bytes;
}

bool sensibleGamma(double gamma)
{
    return gamma > 0.1 && gamma < 10;
}

class LittleCmsCmyk : public CmykConverter
{
public:
    explicit LittleCmsCmyk(void *transform) : m_transform(transform) {}
    void convertRow(uchar *row, int width) const override
    {
        // Four bytes in, four out, pixel by pixel: LittleCMS converts in
        // place.
        cmsDoTransform(m_transform.get(), row, row, cmsUInt32Number(width));
        auto *pixels = reinterpret_cast<QRgb *>(row);
        for (int x = 0; x < width; ++x)
            pixels[x] |= 0xff000000u;
    }

private:
    std::unique_ptr<void, TransformDelete> m_transform;
};

struct CmykCache
{
    std::mutex mutex;
    QList<std::pair<QByteArray, std::shared_ptr<const CmykConverter>>> converters; // the key: inverted, then profile
};

} // namespace

std::shared_ptr<const CmykConverter> cmykConverter(const QByteArray &profile, bool inverted)
{
    if (profile.isEmpty())
        return nullptr;
    cache(); // errors quiet
    static CmykCache kept;
    const QByteArray key = QByteArray(1, inverted ? '1' : '0') + profile;
    const std::lock_guard lock(kept.mutex);
    for (const auto &[known, converter] : std::as_const(kept.converters))
        if (known == key)
            return converter;
    std::shared_ptr<const CmykConverter> converter;
    const Profile from = openProfile(profile);
    const Profile to(cmsCreate_sRGBProfile());
    if (from && to && cmsGetColorSpace(from.get()) == cmsSigCmykData) {
        const cmsUInt32Number format = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
        const cmsUInt32Number out = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
        // Without its one-pixel cache a transform may serve several threads.
        if (void *transform = cmsCreateTransform(from.get(), format, to.get(), out,
                                                 cmsGetHeaderRenderingIntent(from.get()),
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION))
            converter = std::make_shared<const LittleCmsCmyk>(transform);
    }
    if (kept.converters.size() >= KeptTransforms)
        kept.converters.removeFirst();
    kept.converters.append({key, converter});
    return converter;
}

bool convertsColours(const QByteArray &pictureProfile)
{
    return !pictureProfile.isEmpty() || !screenProfile().isEmpty();
}

void convertToScreen(QImage &image, const QByteArray &pictureProfile)
{
    if (image.isNull() || !convertsColours(pictureProfile))
        return;
    if (image.depth() != 32)
        return;
    const Transform transform = transformFor(pictureProfile);
    if (!transform || dynamic_cast<const Identity *>(transform.get()))
        return;
    // A picture of a screen's size is converted in two halves at once: on
    // two cores the conversion then costs half its time before the picture
    // is ready.
    const int width = image.width(), height = image.height();
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto convertRows = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            transform->apply(reinterpret_cast<QRgb *>(bits + y * stride), width);
    };
    if (qint64(width) * height < ParallelPixels) {
        convertRows(0, height);
        return;
    }
    std::thread lowerHalf(convertRows, height / 2, height);
    convertRows(0, height / 2);
    lowerHalf.join();
}

void setScreenProfile(const QByteArray &profile)
{
    Cache &kept = cache();
    const std::lock_guard lock(kept.mutex);
    if (profile == kept.screen)
        return;
    kept.screen = profile.size() <= MaxProfileBytes ? profile : QByteArray();
    kept.transforms.clear();
}

QByteArray screenProfile()
{
    Cache &kept = cache();
    const std::lock_guard lock(kept.mutex);
    return kept.screen;
}


QByteArray rgbProfile(const Chromaticities &space, double gamma)
{
    if (!sensibleGamma(gamma))
        return {};
    return rgbProfileWithCurves(space, {cmsBuildGamma(nullptr, gamma), cmsBuildGamma(nullptr, gamma),
                                        cmsBuildGamma(nullptr, gamma)});
}

QByteArray codedSpaceProfile(int primaries, int transfer)
{
    // The primaries H.273 names, by their code; 2 (unspecified) is taken
    // as sRGB's.
    static constexpr std::pair<int, Chromaticities> Spaces[] = {
        {1, {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}},      // BT.709, sRGB
        {2, {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}},      // unspecified
        {5, {0.3127, 0.3290, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06}},      // BT.601 625 lines
        {6, {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070}}, // BT.601 525 lines
        {7, {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070}}, // SMPTE 240M
        {9, {0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046}}, // BT.2020
        {11, {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}},  // DCI-P3
        {12, {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}}, // Display P3
    };
    const auto known = std::find_if(std::begin(Spaces), std::end(Spaces),
                                    [primaries](const auto &entry) { return entry.first == primaries; });
    if (known == std::end(Spaces))
        return {};
    const Chromaticities space = known->second;
    // How a channel's coded value gives its light: as parametric curves of
    // LittleCMS's type 4 (a power above a break, a line below).
    double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}; // sRGB
    switch (transfer) {
    case 2:  // unspecified
    case 13: // sRGB
        if (primaries == 1 || primaries == 2)
            return {};
        break;
    case 1:
    case 6:
    case 14:
    case 15: // BT.709 and its kin
        parameters[0] = 1 / 0.45;
        parameters[1] = 1 / 1.099;
        parameters[2] = 0.099 / 1.099;
        parameters[3] = 1 / 4.5;
        parameters[4] = 0.081;
        break;
    case 4:
    case 5: {
        const double gamma = transfer == 4 ? 2.2 : 2.8;
        return rgbProfile(space, gamma);
    }
    case 8:
        return rgbProfile(space, 1.0);
    default:
        return {};
    }
    const auto curve = [&parameters] { return cmsBuildParametricToneCurve(nullptr, 4, parameters); };
    return rgbProfileWithCurves(space, {curve(), curve(), curve()});
}

QByteArray rgbProfileFromXyz(const double red[3], const double green[3], const double blue[3], const double gamma[3])
{
    const auto xy = [](const double xyz[3], double &x, double &y) {
        const double sum = xyz[0] + xyz[1] + xyz[2];
        if (!(sum > 1e-6))
            return false;
        x = xyz[0] / sum;
        y = xyz[1] / sum;
        return true;
    };
    Chromaticities space;
    const double white[3] = {red[0] + green[0] + blue[0], red[1] + green[1] + blue[1], red[2] + green[2] + blue[2]};
    if (!xy(red, space.redX, space.redY) || !xy(green, space.greenX, space.greenY)
        || !xy(blue, space.blueX, space.blueY) || !xy(white, space.whiteX, space.whiteY))
        return {};
    if (!sensibleGamma(gamma[0]) || !sensibleGamma(gamma[1]) || !sensibleGamma(gamma[2]))
        return {};
    return rgbProfileWithCurves(space, {cmsBuildGamma(nullptr, gamma[0]), cmsBuildGamma(nullptr, gamma[1]),
                                        cmsBuildGamma(nullptr, gamma[2])});
}

QByteArray adobeRgbProfile()
{
    static const QByteArray profile = [] {
        Chromaticities adobe;
        adobe.greenX = 0.21;
        adobe.greenY = 0.71;
        return rgbProfile(adobe, 563.0 / 256.0);
    }();
    return profile;
}
