// Loading ahead on a worker thread: what is taken, what is dropped, and
// that a take never returns another file's picture.

#include "pictureprefetcher.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

class FakePicture : public Picture
{
public:
    explicit FakePicture(QString path) : path(std::move(path)) {}
    QSize naturalSize() const override { return {400, 300}; }
    void draw(QPainter &, const QRect &) const override {}
    void prepare(QSize devicePixels, const CancelFlag &) const override { prepared = devicePixels; }

    QString path;
    mutable QSize prepared;
};

// Counts loads and notes the thread of each; names with "bad" fail.
struct Loads
{
    std::mutex mutex;
    QStringList paths;
    QList<std::thread::id> threads;

    PicturePrefetcher::Load function()
    {
        return [this](const QString &path) {
            {
                const std::lock_guard lock(mutex);
                paths << path;
                threads << std::this_thread::get_id();
            }
            if (path.contains("bad"))
                return LoadResult::failure("broken");
            return LoadResult{std::make_shared<FakePicture>(path), {}};
        };
    }
    int count(const QString &path)
    {
        const std::lock_guard lock(mutex);
        return int(paths.count(path));
    }
};

const FakePicture &fake(const LoadResult &result)
{
    return static_cast<const FakePicture &>(*result.picture);
}

} // namespace

class TestPrefetcher : public QObject
{
    Q_OBJECT

private slots:
    void takesWhatWasPrefetched();
    void otherPathsLoadNow();
    void dropForgets();
    void failuresAreLoadedAgain();
    void newerRequestWins();
};

void TestPrefetcher::takesWhatWasPrefetched()
{
    Loads loads;
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("a.jpg", [](QSize natural) { return natural / 2; });
    QTRY_COMPARE(loads.count("a.jpg"), 1);
    const LoadResult a = prefetcher.take("a.jpg");
    QVERIFY(a.ok());
    QCOMPARE(fake(a).path, QStringLiteral("a.jpg"));
    QCOMPARE(fake(a).prepared, QSize(200, 150));
    QCOMPARE(loads.count("a.jpg"), 1);
    QCOMPARE(prefetcher.prefetchedTakes(), 1);
    QVERIFY(loads.threads.first() != std::this_thread::get_id());

    // Taken once: a second take loads again.
    prefetcher.take("a.jpg");
    QCOMPARE(loads.count("a.jpg"), 2);
}

void TestPrefetcher::otherPathsLoadNow()
{
    Loads loads;
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("a.jpg");
    const LoadResult b = prefetcher.take("b.jpg");
    QCOMPARE(fake(b).path, QStringLiteral("b.jpg"));
    QCOMPARE(loads.threads.last(), std::this_thread::get_id());
    // A take right after the request waits for it or loads it itself; either
    // way the picture is a.jpg's, loaded once.
    prefetcher.prefetch("c.jpg");
    const LoadResult c = prefetcher.take("c.jpg");
    QCOMPARE(fake(c).path, QStringLiteral("c.jpg"));
    QTRY_VERIFY(loads.count("a.jpg") <= 1);
    QCOMPARE(loads.count("c.jpg"), 1);
}

void TestPrefetcher::dropForgets()
{
    Loads loads;
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("a.jpg");
    QTRY_COMPARE(loads.count("a.jpg"), 1);
    prefetcher.drop();
    prefetcher.take("a.jpg");
    QCOMPARE(loads.count("a.jpg"), 2);
    QCOMPARE(prefetcher.prefetchedTakes(), 0);
}

void TestPrefetcher::failuresAreLoadedAgain()
{
    Loads loads;
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("bad.jpg");
    QTRY_COMPARE(loads.count("bad.jpg"), 1);
    const LoadResult bad = prefetcher.take("bad.jpg");
    QVERIFY(!bad.ok());
    QCOMPARE(bad.error, QStringLiteral("broken"));
    QCOMPARE(loads.count("bad.jpg"), 2);
}

void TestPrefetcher::newerRequestWins()
{
    Loads loads;
    PicturePrefetcher prefetcher(loads.function());
    for (int i = 0; i < 50; ++i)
        prefetcher.prefetch(QStringLiteral("%1.jpg").arg(i));
    const LoadResult last = prefetcher.take("49.jpg");
    QCOMPARE(fake(last).path, QStringLiteral("49.jpg"));
    QCOMPARE(loads.count("49.jpg"), 1);
    // Most of the superseded requests never started.
    QVERIFY(loads.paths.size() < 50);
}

QTEST_GUILESS_MAIN(TestPrefetcher)
#include "test_prefetcher.moc"
