// The pure rules of the slideshow: switches, the integer reading, placement,
// path joining, the language choice and the text table.

#include "commandline.h"
#include "language.h"
#include "paths.h"
#include "placement.h"
#include "randomsource.h"
#include "texts.h"

#include <QtTest>

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void runtimeInteger_data();
    void runtimeInteger();
    void switches_data();
    void switches();
    void placement_data();
    void placement();
    void placementNeverFails();
    void joining_data();
    void joining();
    void homeExpansion_data();
    void homeExpansion();
    void chineseLocale_data();
    void chineseLocale();
    void everyTextHasBothLanguages();
    void randomSourceIsTheMinimalStandard();
};

void TestRules::runtimeInteger_data()
{
    // Each row gives the text, whether readRuntimeInteger accepts it, and the number it must yield
    // when accepted.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "10" << true << 10;
    // Leading blanks are skipped, but a trailing blank fails the whole text (the "trailing blank"
    // row), so only the start is trimmed.
    QTest::newRow("leading blanks") << "   7" << true << 7;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("minus sign") << "-5" << true << -5;
    // The hex markers "$", "x"/"X" and "0x"/"0X" are all accepted, with digits in either case. A
    // sign may stand before the marker: "-$10" gives -16.
    QTest::newRow("dollar hex") << "$1E" << true << 30;
    QTest::newRow("dollar hex lower") << "$1e" << true << 30;
    QTest::newRow("x hex") << "x10" << true << 16;
    QTest::newRow("X hex") << "X10" << true << 16;
    QTest::newRow("0x hex") << "0x7f" << true << 127;
    QTest::newRow("0X hex") << "0X7F" << true << 127;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    // Eight F digits read as -1, so a 32-bit hex value wraps into the int range. A ninth digit
    // ("$100000000") is rejected, not wrapped.
    QTest::newRow("hex wraps to negative") << "$FFFFFFFF" << true << -1;
    QTest::newRow("largest decimal") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest decimal") << "-2147483648" << true << int(-2147483647 - 1);
    // Decimal text does not wrap: one past the int maximum is rejected.
    QTest::newRow("decimal overflow") << "2147483648" << false << 0;
    QTest::newRow("hex overflow") << "$100000000" << false << 0;
    QTest::newRow("trailing blank") << "10 " << false << 0;
    QTest::newRow("trailing letters") << "10s" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    // Empty text, a lone sign and a lone prefix all fail, so at least one digit must follow any
    // marker.
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("prefix only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("leading zero decimal") << "007" << true << 7;
}

void TestRules::runtimeInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto read = readRuntimeInteger(text);
    // An invalid row passes only if the reader returns an empty optional. The value is read only
    // for valid rows, since dereferencing an empty optional is undefined.
    QCOMPARE(read.has_value(), valid);
    if (valid)
        QCOMPARE(*read, value);
}

void TestRules::switches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("randomOrder");
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<int>("interval");

    // Every row starts from this directory, set on the options before applySwitches runs. A row
    // that ends with it unchanged shows its directory switch was refused.
    const QString start = "/start";
    // With no switches the three flags stay false and the interval stays at 3 seconds.
    QTest::newRow("none") << QStringList{} << false << false << false << start << 3;
    QTest::newRow("lower case") << QStringList{"/f", "/r", "/s"} << true << true << true << start << 3;
    QTest::newRow("upper case") << QStringList{"/F", "/R", "/S"} << true << true << true << start << 3;
    // Switches match whole arguments, so "/fs" sets neither full screen nor subdirectories.
    QTest::newRow("combined is nothing") << QStringList{"/fs"} << false << false << false << start << 3;
    QTest::newRow("unknown ignored") << QStringList{"-f", "f", "/x"} << false << false << false << start << 3;
    QTest::newRow("interval") << QStringList{"/i:10"} << false << false << false << start << 10;
    QTest::newRow("interval upper") << QStringList{"/I:10"} << false << false << false << start << 10;
    // Intervals are clamped to 1..120 seconds: 500 becomes 120 and 0 becomes 1.
    QTest::newRow("interval too long") << QStringList{"/i:500"} << false << false << false << start << 120;
    QTest::newRow("interval zero") << QStringList{"/i:0"} << false << false << false << start << 1;
    QTest::newRow("interval not a number") << QStringList{"/i:abc"} << false << false << false << start << 3;
    // A later "/i:" that cannot be read keeps the earlier value. A later readable one replaces it.
    QTest::newRow("earlier interval kept") << QStringList{"/i:7", "/i:abc"} << false << false << false << start << 7;
    QTest::newRow("later interval wins") << QStringList{"/i:7", "/i:9"} << false << false << false << start << 9;
    QTest::newRow("interval hex") << QStringList{"/i:$1E"} << false << false << false << start << 30;
    // Only the low 16 bits count: 65546 is 0x1000A, so 10.
    QTest::newRow("interval low 16 bits") << QStringList{"/i:65546"} << false << false << false << start << 10;
    // 0xFFFF is -1 as a 16-bit number, so the lower limit.
    QTest::newRow("interval 16-bit negative") << QStringList{"/i:65535"} << false << false << false << start << 1;
    QTest::newRow("interval negative") << QStringList{"/i:-4"} << false << false << false << start << 1;
    QTest::newRow("directory") << QStringList{"/d:/Pics/My Photos"} << false << false << false << "/Pics/My Photos" << 3;
    // The switch letter matches in either case, but the path after "/D:" keeps its case.
    QTest::newRow("directory upper switch keeps case") << QStringList{"/D:/Pics"} << false << false << false << "/Pics" << 3;
    // A directory is taken only if the existence check passed to applySwitches accepts it.
    // Otherwise the previous directory stays.
    QTest::newRow("missing directory ignored") << QStringList{"/d:/nowhere"} << false << false << false << start << 3;
    QTest::newRow("last existing directory wins")
        << QStringList{"/d:/Pics", "/d:/other", "/d:/nowhere"} << false << false << false << "/other" << 3;
    // The text after the first three characters, wherever "/d:" stands.
    QTest::newRow("switch inside argument") << QStringList{"xx/d:/Pics"} << false << false << false << start << 3;
    // An argument starting "/d:" is read wholly as a directory, so its "/i:5" is never taken as an
    // interval. The path "/Pics/i:5" is then refused as absent.
    QTest::newRow("directory switch before interval")
        << QStringList{"/d:/Pics/i:5"} << false << false << false << start << 3;
}

void TestRules::switches()
{
    QFETCH(QStringList, arguments);
    StartOptions options;
    options.directory = "/start";
    const QStringList existing{"/Pics/My Photos", "/Pics", "/other", "/d:/Pics", "/Pics/i:5"};
    // The lambda is applySwitches's existence check, so the rows decide which directories count as
    // present without touching the disk.
    applySwitches(arguments, options, [&](const QString &path) {
        // "xx/d:/Pics" takes "/d:/Pics" (not a directory); record it as absent
        return path != "/d:/Pics" && path != "/Pics/i:5" && existing.contains(path);
    });
    // QTEST compares each field with the same-named column of the current row.
    QTEST(options.fullScreen, "fullScreen");
    QTEST(options.randomOrder, "randomOrder");
    QTEST(options.subDirs, "subDirs");
    QTEST(options.directory, "directory");
    QTEST(options.interval, "interval");
}

void TestRules::placement_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("expected");

    // 400x300 fits inside 661x430 unscaled and is centred with truncation: (661−400)/2 = 130.5
    // gives 130, and (430−300)/2 = 65.
    QTest::newRow("fits, centred") << QSize(400, 300) << QSize(661, 430) << QRect(130, 65, 400, 300);
    // At 4:3 the picture is narrower than the frame, so its height fills 430 and its width becomes
    // 430·4/3 ≈ 573.3, cut to 573. The offset is 43, not 44, because (661−573.3)/2 ≈ 43.8 is taken
    // before the width is truncated.
    QTest::newRow("taller, shrunk") << QSize(1600, 1200) << QSize(661, 430) << QRect(43, 0, 573, 430);
    // The ratio held in double is a hair below 16/9, so the offset truncates to 74.
    QTest::newRow("wider, extended precision") << QSize(1600, 900) << QSize(800, 600) << QRect(0, 74, 800, 450);
    // Height fills 600 and width is 600·900/1600 = 337.5, cut to 337. The offset (800−337.5)/2 =
    // 231.25 becomes 231.
    QTest::newRow("portrait") << QSize(900, 1600) << QSize(800, 600) << QRect(231, 0, 337, 600);
    QTest::newRow("equal ratios fill") << QSize(1600, 1200) << QSize(800, 600) << QRect(0, 0, 800, 600);
    // A zero-size picture yields an empty rectangle at the frame's centre.
    QTest::newRow("empty picture") << QSize(0, 0) << QSize(800, 600) << QRect(400, 300, 0, 0);
    QTest::newRow("exactly the frame") << QSize(800, 600) << QSize(800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("odd remainder") << QSize(101, 101) << QSize(200, 200) << QRect(49, 49, 101, 101);
    // Width fills 800 and height is 100·800/801 ≈ 99.9, cut to 99. The offset (600−99.9)/2 ≈
    // 250.06 becomes 250.
    QTest::newRow("one pixel too wide") << QSize(801, 100) << QSize(800, 600) << QRect(0, 250, 800, 99);
}

void TestRules::placement()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, frame);
    QTEST(placePicture(picture, frame), "expected");
}

// Zero heights make a ratio infinite or undefined; the rule must still give
// a rectangle inside the frame.
void TestRules::placementNeverFails()
{
    // The sizes include zero and the int maximum, so every pairing of picture and frame meets both
    // zero divisions and very large products.
    const int sizes[] = {0, 1, 2, 599, 600, 601, 46341, 1 << 30, 2147483647};
    for (int w : sizes)
        for (int h : sizes)
            for (int W : {0, 1, 800, 2147483647})
                for (int H : {0, 1, 600, 2147483647}) {
                    const QRect r = placePicture(w, h, W, H);
                    QVERIFY2(r.x() >= 0 && r.y() >= 0 && r.width() >= 0 && r.height() >= 0,
                             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(w).arg(h).arg(W).arg(H)));
                    // The sums are widened to qint64 so that x plus width cannot overflow int
                    // before the comparison. The bound is the larger of the frame and picture
                    // extents.
                    QVERIFY(qint64(r.x()) + r.width() <= qMax<qint64>(W, w));
                    QVERIFY(qint64(r.y()) + r.height() <= qMax<qint64>(H, h));
                }
    // A 10x0 picture in a 5x5 frame takes the full width and zero height, centred at y = 5/2 = 2.
    QCOMPARE(placePicture(10, 0, 5, 5), QRect(0, 2, 5, 0));
    // A zero-height frame shrinks a square picture to nothing, centred at x = 5/2 = 2.
    QCOMPARE(placePicture(10, 10, 5, 0), QRect(2, 0, 0, 0));
    QCOMPARE(placePicture(10, 10, 0, 0), QRect(0, 0, 0, 0));
}

void TestRules::joining_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("joined");
    QTest::newRow("plain") << "/pics" << "/pics/x.jpg";
    QTest::newRow("trailing delimiter") << "/pics/" << "/pics/x.jpg";
    QTest::newRow("root") << "/" << "/x.jpg";
    QTest::newRow("relative") << "pics" << "pics/x.jpg";
    // Only one trailing delimiter is removed before joining, so a doubled one stays doubled.
    QTest::newRow("only one delimiter dropped") << "/pics//" << "/pics//x.jpg";
    QTest::newRow("non-ASCII") << "/照片/" << "/照片/x.jpg";
}

void TestRules::joining()
{
    QFETCH(QString, directory);
    QTEST(joinPath(directory, "x.jpg"), "joined");
}

// A leading "~" as a shell expands it; HOME is set by each row.
void TestRules::homeExpansion_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("home") << "/home/ann" << "~" << "/home/ann";
    QTest::newRow("below home") << "/home/ann" << "~/Pictures/2026" << "/home/ann/Pictures/2026";
    QTest::newRow("home with a final slash") << "/home/ann/" << "~/x" << "/home/ann/x";
    QTest::newRow("home at the root") << "/" << "~/x" << "/x";
    // "~name" takes that user's home from the system, not from HOME, so this row expects root's
    // home whatever HOME holds.
    QTest::newRow("another user's") << "/home/ann" << "~root/x" << "/root/x";
    // A user that cannot be found leaves the text untouched.
    QTest::newRow("no such user") << "/home/ann" << "~nobody-here-vistrel/x" << "~nobody-here-vistrel/x";
    // A "~" anywhere but the start is ordinary text.
    QTest::newRow("not leading") << "/home/ann" << "/pics/~/x" << "/pics/~/x";
    QTest::newRow("non-ASCII") << "/home/安" << "~/照片" << "/home/安/照片";
}

void TestRules::homeExpansion()
{
    QFETCH(QString, home);
    // HOME is restored before QTEST runs, because a failing QTEST returns from the slot and would
    // leave HOME changed for the rows after it.
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    QFETCH(QString, typed);
    const QString result = expandHome(typed);
    qputenv("HOME", saved);
    QTEST(result, "expanded");
}

void TestRules::chineseLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("chinese");
    // Only mainland Simplified Chinese counts: zh_CN with any encoding suffix, the zh_Hans_CN
    // script form and the hyphenated zh-CN. Other regions, the Hant script and bare "zh" do not.
    QTest::newRow("zh_CN") << "zh_CN" << true;
    QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << true;
    QTest::newRow("zh_CN.GB18030") << "zh_CN.GB18030" << true;
    QTest::newRow("zh_Hans_CN") << "zh_Hans_CN" << true;
    QTest::newRow("zh-CN") << "zh-CN" << true;
    QTest::newRow("zh_TW") << "zh_TW.UTF-8" << false;
    QTest::newRow("zh_HK") << "zh_HK" << false;
    QTest::newRow("zh_SG") << "zh_SG" << false;
    QTest::newRow("zh_Hant_CN") << "zh_Hant_CN" << false;
    QTest::newRow("zh alone") << "zh" << false;
    QTest::newRow("en_US") << "en_US.UTF-8" << false;
    QTest::newRow("C") << "C" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRules::chineseLocale()
{
    QFETCH(QString, locale);
    QTEST(isChineseOfChina(locale), "chinese");
}

void TestRules::everyTextHasBothLanguages()
{
    // TextId::Count closes the enumeration, so every id below it is checked.
    for (int i = 0; i < int(TextId::Count); ++i) {
        const auto id = TextId(i);
        // The Chinese Play button has no tooltip.
        if (id == TextId::HintPlay)
            continue;
        // Dereferencing the C string checks only that its first character is not NUL, that is,
        // that the text is not empty. On failure the id's number is printed.
        QVERIFY2(*englishText(id) != '\0', qPrintable(QString::number(i)));
        QVERIFY2(*chineseText(id) != '\0', qPrintable(QString::number(i)));
    }
    // text(id, true) picks the Chinese table and arg fills %1 with the count. The expected Chinese
    // text ends in a space.
    QCOMPARE(text(TextId::ReadingFiles, true).arg(12), QStringLiteral("正在读第12个文件。请等待... "));
    QCOMPARE(text(TextId::ReadingDirectories, false).arg(6), QStringLiteral("Reading 6 directories. Please wait..."));
}

// The C++ standard's check of minstd_rand: its 10,000th value from seed
// 1. Seeds the generator cannot hold (0 and its modulus would stay at 0
// for ever) start it as seed 1 does; any other seed starts elsewhere.
void TestRules::randomSourceIsTheMinimalStandard()
{
    // Builds a fresh generator for each seed and returns the result of its 10,000th call to
    // next().
    const auto tenThousandth = [](std::uint32_t seed) {
        RandomSource random(seed);
        std::int32_t value = 0;
        for (int i = 0; i < 10'000; ++i)
            value = random.next();
        return value;
    };
    QCOMPARE(tenThousandth(1), 399'268'537);
    QCOMPARE(tenThousandth(0), 399'268'537);
    QCOMPARE(tenThousandth(2147483647u), 399'268'537);
    // Ordinary seeds must give a sequence different from seed 1's.
    QCOMPARE_NE(tenThousandth(2), 399'268'537);
    QCOMPARE_NE(tenThousandth(12345), 399'268'537);
}

// Runs the slots with a non-GUI application object, since these rules need no window system.
QTEST_GUILESS_MAIN(TestRules)
#include "test_rules.moc"
