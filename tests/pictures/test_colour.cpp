// Colour profiles: pictures whose colours their files describe (an ICC
// profile, or a camera's EXIF saying Adobe RGB) are shown in sRGB as
// LittleCMS renders them; a broken profile leaves the picture as sRGB.

#include "corpus.h"

#include "bytesource.h"
#include "colour/colourlut.h"
#include "colour/colourprofile.h"
#include "dibdecoder.h"
#include "heif/avifdecoder.h"
#include "heif/heifdecoder.h"
#include "jpegdecoder.h"
#include "jxl/jxldecoder.h"
#include "pictureloader.h"
#include "png/pngdecoder.h"
#include "tiff/tiffdecoder.h"
#include "webp/webpdecoder.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// CIE L*a*b* (D65) of an sRGB colour.
std::array<double, 3> lab(QRgb pixel)
{
    const auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(pixel)), g = linear(qGreen(pixel)), b = linear(qBlue(pixel));
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The mean CIE76 difference of two pictures seen at a quarter of their size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QSize quarter = a.size() / 4;
    const QImage p = a.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage q = b.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const auto l = lab(p.pixel(x, y)), m = lab(q.pixel(x, y));
            sum += std::hypot(l[0] - m[0], l[1] - m[1], l[2] - m[2]);
        }
    return sum / (double(p.width()) * p.height());
}

QImage shown(const QString &path)
{
    const LoadResult loaded = loadPictureFile(path);
    if (!loaded.ok())
        return {};
    QImage image(loaded.picture->naturalSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    drawPrepared(*loaded.picture, painter, image.rect());
    return image;
}

} // namespace

class TestColour : public QObject
{
    Q_OBJECT

private slots:
    void profilesConvertToSrgb_data();
    void profilesConvertToSrgb();
    void brokenProfilesAreIgnored();
    void everyKindTellsItsProfile_data();
    void everyKindTellsItsProfile();
    void sampledTransformsInterpolate();
    void cmykGoesThroughItsProfile();
};

void TestColour::profilesConvertToSrgb_data()
{
    QTest::addColumn<QString>("path");
    const QDir made(corpusPath(QStringLiteral("cms/made-lcms2")));
    const QStringList expected = made.entryList({QStringLiteral("*.expected-srgb.png")}, QDir::Files, QDir::Name);
    if (expected.isEmpty())
        QSKIP("the colour set is not there");
    for (const QString &name : expected)
        QTest::newRow(qPrintable(name.chopped(int(sizeof(".expected-srgb.png")) - 1)))
            << made.filePath(name.chopped(int(sizeof(".expected-srgb.png")) - 1));
}

void TestColour::profilesConvertToSrgb()
{
    QFETCH(QString, path);
    const QImage picture = shown(path);
    QVERIFY(!picture.isNull());
    const QImage expected(path + QStringLiteral(".expected-srgb.png"));
    QCOMPARE(picture.size(), expected.size());
    const double difference = meanDifference(picture, expected);
    qInfo("%s: mean difference %.2f", qPrintable(QFileInfo(path).fileName()), difference);
    QVERIFY2(difference < 1.2, qPrintable(QString::number(difference)));
}

// A profile that is no profile, a truncated one and one of another colour
// model leave the pixels as they are.
void TestColour::brokenProfilesAreIgnored()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    const QByteArray adobe = adobeRgbProfile();
    QVERIFY(!adobe.isEmpty());
    for (const QByteArray &profile : {QByteArray("not a profile at all, not even close"), adobe.left(200),
                                      QByteArray(200, '\0')}) {
        QImage copy = image;
        convertToScreen(copy, profile);
        QCOMPARE(copy, image);
    }
    // A working one does change them.
    QImage converted = image;
    convertToScreen(converted, adobe);
    QVERIFY(converted != image);
    // The sRGB profile another writer embeds leaves them as they are.
    const ScaledDecodeResult tagged = decodeWebPFile(corpusPath(QStringLiteral("webp/pillow/flower2.webp")), QSize());
    if (tagged.ok() && !tagged.colourProfile.isEmpty()) {
        QImage same = tagged.image;
        convertToScreen(same, tagged.colourProfile);
        QCOMPARE(same, tagged.image);
    }
}

using Decoder = ScaledDecodeResult (*)(const QString &path, QSize cover, const CancelFlag &cancel);
Q_DECLARE_METATYPE(Decoder)

ScaledDecodeResult decodeJpegPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    JpegDecoded decoded = decodeJpegFile(path, cover, cancel);
    ScaledDecodeResult result{decoded.image, decoded.naturalSize, decoded.error};
    result.colourProfile = decoded.colourProfile;
    return result;
}

ScaledDecodeResult decodeBmpPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    return decodeBmp(file, cover, cancel);
}

// Each decoder tells the profile its file carries (embedded, made from
// calibrated endpoints, or from a coded colour space), whatever the size
// it decodes at; a bitmap's linked profile is not followed, and a file
// without one tells none.
void TestColour::everyKindTellsItsProfile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Decoder>("decode");
    QTest::addColumn<bool>("described");
    if (!QFile::exists(corpusPath(QStringLiteral("INVENTORY-modern.tsv"))))
        QSKIP("the shared corpus is not there");
    const auto row = [](const char *path, Decoder decode, bool described) {
        if (QFile::exists(corpusPath(QString::fromLatin1(path))))
            QTest::newRow(path) << corpusPath(QString::fromLatin1(path)) << decode << described;
    };
    row("cms/made-lcms2/autumn-prophoto.jpg", decodeJpegPicture, true);
    row("cms/made-lcms2/autumn-adobergb-exifR03-noicc.jpg", decodeJpegPicture, true);
    row("cms/made-lcms2/autumn-srgb-source.png", decodePngFile, false);
    row("cms/made-lcms2/autumn-prophoto.png", decodePngFile, true);
    row("webp/pillow/flower2.webp", decodeWebPFile, true);
    row("tiff/pillow/hopper.iccprofile.tif", decodeTiffFile, true);
    row("heic/exif-samples/IMG_5195.HEIC", decodeHeifFile, true);
    row("avif/pillow/xmp_tags_orientation.avif", decodeAvifFile, true);
    row("avif/libavif/colors_wcg_hdr_rec2020.avif", decodeAvifFile, false); // PQ: high dynamic range
    row("jxl/jxl-conformance/patches.jxl", decodeJxlFile, true);
    row("bmp/questionable/rgb24prof.bmp", decodeBmpPicture, true);
    row("bmp/questionable/rgb24lprof.bmp", decodeBmpPicture, false);
    row("bmp/good/rgb24.bmp", decodeBmpPicture, false);
}

void TestColour::everyKindTellsItsProfile()
{
    QFETCH(QString, path);
    QFETCH(Decoder, decode);
    QFETCH(bool, described);
    for (const QSize cover : {QSize(), QSize(64, 64)}) {
        const ScaledDecodeResult decoded = decode(path, cover, CancelFlag::never());
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(!decoded.colourProfile.isEmpty(), described);
    }
}

// A transform sampled on the grid gives, between its nodes, what the
// transform itself gives, within two levels: here what converting from a
// narrower RGB space to a wider one does (decode each channel's curve, mix
// the channels, encode again), over every value of each channel against
// the others at a spread of values; alpha stays. (Where a conversion clips
// colours outside the screen's gamut, a dark channel next to the clipping
// may come out a few levels off: the grid cannot follow the kink.)
void TestColour::sampledTransformsInterpolate()
{
    const auto exact = [](double r, double g, double b) {
        const double lr = std::pow(r, 2.2), lg = std::pow(g, 2.2), lb = std::pow(b, 2.2);
        const double mixed[3] = {0.82 * lr + 0.18 * lg, 0.03 * lr + 0.96 * lg + 0.01 * lb,
                                 0.02 * lr + 0.07 * lg + 0.91 * lb};
        std::array<double, 3> out{};
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] = std::pow(std::clamp(mixed[c], 0.0, 1.0), 1 / 2.2);
        return out;
    };
    const ColourLut lut([&exact](quint16 *rgb, int count) {
        for (int i = 0; i < count; ++i, rgb += 3) {
            const auto out = exact(rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0);
            for (int c = 0; c < 3; ++c)
                rgb[c] = quint16(std::lround(std::clamp(out[size_t(c)], 0.0, 1.0) * 65535));
        }
    });
    int worst = 0;
    for (int v = 0; v < 256; ++v) {
        for (const int other : {0, 17, 128, 200, 255}) {
            QRgb pixels[3] = {qRgba(v, other, 255 - other, 77), qRgba(other, v, other, 0), qRgba(other, 255 - other, v, 255)};
            QRgb expected[3];
            for (int i = 0; i < 3; ++i) {
                const auto out = exact(qRed(pixels[i]) / 255.0, qGreen(pixels[i]) / 255.0, qBlue(pixels[i]) / 255.0);
                expected[i] = qRgba(int(std::lround(out[0] * 255)), int(std::lround(out[1] * 255)),
                                    int(std::lround(out[2] * 255)), qAlpha(pixels[i]));
            }
            lut.apply(pixels, 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(qAlpha(pixels[i]), qAlpha(expected[i]));
                worst = std::max({worst, std::abs(qRed(pixels[i]) - qRed(expected[i])),
                                  std::abs(qGreen(pixels[i]) - qGreen(expected[i])),
                                  std::abs(qBlue(pixels[i]) - qBlue(expected[i]))});
            }
        }
    }
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
}

// The JPEG without its APP2 markers: the same picture, without a profile.
QByteArray withoutProfile(const QByteArray &jpeg)
{
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF && quint8(jpeg[at + 1]) != 0xDA) {
        const qsizetype length = 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
        if (quint8(jpeg[at + 1]) != 0xE2)
            out.append(jpeg.mid(at, length));
        at += length;
    }
    return out + jpeg.mid(at);
}

// A CMYK JPEG with a CMYK profile goes through it (LittleCMS's jpgicc,
// relative colorimetric with black point compensation, gave the same
// within a level, mean 0.25); without one, its inks are plain complements,
// as the suite's reference has it. The two are far apart.
void TestColour::cmykGoesThroughItsProfile()
{
    const QByteArray ycck = readCorpusFile(QStringLiteral("jpeg/jpeg-decoder/reftest/ycck.jpg"));
    const QImage reference(corpusPath(QStringLiteral("reference/jpeg/jpeg-decoder/reftest/ycck.png")));
    if (ycck.isEmpty() || reference.isNull())
        QSKIP("the shared corpus is not there");
    const QByteArray plain = withoutProfile(ycck);
    QVERIFY(plain.size() < ycck.size() - 500'000);
    const DecodeResult profiled = decodeJpeg(ycck), inks = decodeJpeg(plain);
    QVERIFY(profiled.ok() && inks.ok());
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    const auto meanLevels = [&expected](const QImage &image) {
        double sum = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb p = image.pixel(x, y), q = expected.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * expected.width() * expected.height());
    };
    QVERIFY2(meanLevels(inks.image) <= 0.25, qPrintable(QString::number(meanLevels(inks.image))));
    QVERIFY2(meanLevels(profiled.image) > 5, qPrintable(QString::number(meanLevels(profiled.image))));
    // Shown, it is not converted again.
    const JpegDecoded shown = decodeJpegScaled(ycck, QSize());
    QVERIFY(shown.colourProfile.isEmpty());
}

QTEST_GUILESS_MAIN(TestColour)
#include "test_colour.moc"
