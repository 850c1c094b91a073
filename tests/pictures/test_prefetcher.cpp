// Loading ahead on a worker thread: what is taken, what is dropped, what is
// cancelled, and that a take never returns another file's picture. The
// worker's loads wait at a gate the test opens, so every case runs the same
// way however the threads are scheduled.

#include "pictureprefetcher.h"
#include "testhelpers.h"

#include <QtTest>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// A stand-in picture that knows its file and the size it was prepared for.
class PathPicture : public FakePicture
{
public:
    explicit PathPicture(QString path) : path(std::move(path)) {}
    void prepare(QSize devicePixels, const CancelFlag &) const override { prepared = devicePixels; }

    QString path;
    mutable QSize prepared;
};

const PathPicture &fake(const LoadResult &result)
{
    return static_cast<const PathPicture &>(*result.picture);
}

// Records every load. A load on the worker (it has a cancel flag of its
// own) waits until the gate opens or it is cancelled; a load on the taking
// thread never waits. Names with "bad" fail, names with "throw" throw.
class GatedLoads
{
public:
    PicturePrefetcher::Load function()
    {
        return [this](const QString &path, const CancelFlag &cancel) {
            const bool onWorker = &cancel != &CancelFlag::never();
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_paths << path;
            m_onWorker += onWorker;
            m_changed.notify_all();
            // Bounded, so that a cancel that never comes fails the case
            // rather than hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (onWorker && !m_open && !cancel.cancelled() && std::chrono::steady_clock::now() < deadline)
                m_changed.wait_for(lock, std::chrono::milliseconds(1));
            m_cancelled += cancel.cancelled();
            ++m_finished;
            m_changed.notify_all();
            lock.unlock();
            if (path.contains("throw"))
                throw std::runtime_error("out of luck");
            if (cancel.cancelled())
                return LoadResult::failure("cancelled");
            if (path.contains("bad"))
                return LoadResult::failure("broken");
            return LoadResult{std::make_shared<PathPicture>(path), {}};
        };
    }

    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits, with a generous bound, until count loads have started or
    // finished; false if they never did.
    bool waitStarted(int count) { return waitFor([&] { return m_started >= count; }); }
    bool waitFinished(int count) { return waitFor([&] { return m_finished >= count; }); }

    int started() { return read(m_started); }
    int onWorker() { return read(m_onWorker); }
    int cancelled() { return read(m_cancelled); }
    QStringList paths()
    {
        const std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    template<typename Condition>
    bool waitFor(Condition condition)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
    int read(const int &value)
    {
        const std::lock_guard lock(m_mutex);
        return value;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_started = 0;
    int m_finished = 0;
    int m_onWorker = 0;
    int m_cancelled = 0;
    QStringList m_paths;
};

} // namespace

class TestPrefetcher : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void preparesForTheFrame();
    void otherPathsLoadNow();
    void newerRequestWins();
};

void TestPrefetcher::steps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("loads");
    QTest::addColumn<int>("onWorker");
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<int>("servedByWorker");
    QTest::addColumn<QString>("error"); // of the take; empty: a picture

    // Steps: prefetch P, drop, open (the gate), started N / finished N
    // (wait for N loads to start / finish), take P (on another thread,
    // collected at the end), bye (the prefetcher goes).
    QTest::newRow("take while it is loading: loaded once")
        << "prefetch a; started 1; take a; open" << 1 << 1 << 0 << 1 << "";
    QTest::newRow("loading, dropped, asked again: loaded again by the worker")
        << "prefetch a; started 1; drop; prefetch a; open; started 2; take a" << 2 << 2 << 1 << 1 << "";
    QTest::newRow("loading, dropped, taken: one fresh load")
        << "prefetch a; started 1; drop; take a; open" << 2 << 1 << 1 << 0 << "";
    QTest::newRow("a failing file is decoded once")
        << "open; prefetch bad; finished 1; take bad" << 1 << 1 << 0 << 1 << "broken";
    QTest::newRow("a loader that throws fails the picture, not the program")
        << "open; prefetch throw; finished 1; take throw" << 1 << 1 << 0 << 1 << "loader failed";
    QTest::newRow("done, dropped, taken: loaded again")
        << "open; prefetch a; finished 1; drop; take a" << 2 << 1 << 0 << 0 << "";
    QTest::newRow("bye while loading: the load is cancelled")
        << "prefetch a; started 1; bye" << 1 << 1 << 1 << 0 << "";
}

void TestPrefetcher::steps()
{
    QFETCH(QString, steps);
    GatedLoads loads;
    std::optional<PicturePrefetcher> prefetcher(std::in_place, loads.function());
    std::vector<std::future<LoadResult>> takes;
    QString takenPath;
    int served = 0;

    for (const QString &step : steps.split(';')) {
        const QStringList words = step.trimmed().split(' ');
        const QString &verb = words[0];
        if (verb == "prefetch") {
            prefetcher->prefetch(words[1]);
        } else if (verb == "drop") {
            prefetcher->drop();
        } else if (verb == "open") {
            loads.open();
        } else if (verb == "started") {
            QVERIFY2(loads.waitStarted(words[1].toInt()), qPrintable(step));
        } else if (verb == "finished") {
            QVERIFY2(loads.waitFinished(words[1].toInt()), qPrintable(step));
        } else if (verb == "take") {
            takenPath = words[1];
            takes.push_back(std::async(std::launch::async, [&, path = words[1]] { return prefetcher->take(path); }));
        } else if (verb == "bye") {
            prefetcher.reset();
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
    for (auto &take : takes) {
        const LoadResult result = take.get();
        QFETCH(QString, error);
        if (error.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(fake(result).path, takenPath);
        } else {
            QVERIFY(!result.ok());
            QVERIFY2(result.error.contains(error), qPrintable(result.error));
        }
    }
    if (prefetcher)
        served = prefetcher->prefetchedTakes();
    prefetcher.reset();

    QTEST(loads.started(), "loads");
    QTEST(loads.onWorker(), "onWorker");
    QTEST(loads.cancelled(), "cancelled");
    QTEST(served, "servedByWorker");
}

void TestPrefetcher::preparesForTheFrame()
{
    GatedLoads loads;
    loads.open();
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("a.jpg", [](QSize natural) { return natural / 2; });
    QVERIFY(loads.waitFinished(1));
    const LoadResult a = prefetcher.take("a.jpg");
    QVERIFY(a.ok());
    QCOMPARE(fake(a).prepared, QSize(200, 150));
    QCOMPARE(prefetcher.prefetchedTakes(), 1);
}

void TestPrefetcher::otherPathsLoadNow()
{
    GatedLoads loads;
    PicturePrefetcher prefetcher(loads.function());
    prefetcher.prefetch("a.jpg");
    QVERIFY(loads.waitStarted(1));
    // a.jpg waits at the closed gate; b.jpg is loaded at once, here.
    const LoadResult b = prefetcher.take("b.jpg");
    QCOMPARE(fake(b).path, QStringLiteral("b.jpg"));
    QCOMPARE(loads.paths(), QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(loads.onWorker(), 1);
    loads.open();
}

void TestPrefetcher::newerRequestWins()
{
    GatedLoads loads;
    PicturePrefetcher prefetcher(loads.function());
    for (int i = 0; i < 50; ++i)
        prefetcher.prefetch(QStringLiteral("%1.jpg").arg(i));
    // Whichever request the worker took first waits at the gate; every
    // later one replaced the one before, so 49 is the only one queued.
    QVERIFY(loads.waitStarted(1));
    loads.open();
    const LoadResult last = prefetcher.take("49.jpg");
    QCOMPARE(fake(last).path, QStringLiteral("49.jpg"));
    QCOMPARE(loads.paths().count("49.jpg"), 1);
    QVERIFY(loads.started() <= 2);
}

QTEST_GUILESS_MAIN(TestPrefetcher)
#include "test_prefetcher.moc"
