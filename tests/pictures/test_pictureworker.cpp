// Loading and preparing on a worker thread: what is told, what is dropped,
// what is cancelled, that a want is never told another file's picture, and
// that the telling comes on the asking thread. The worker's loads wait at a
// gate the test opens, so every case runs the same way however the threads
// are scheduled.

#include "pictureworker.h"
#include "testhelpers.h"

#include <QtTest>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// A stand-in picture that knows its file and the sizes it was prepared for.
class PathPicture : public FakePicture
{
public:
    explicit PathPicture(QString path) : path(std::move(path)) {}
    void prepare(QSize devicePixels, const CancelFlag &) const override
    {
        const std::lock_guard lock(mutex);
        prepared << devicePixels;
    }
    QList<QSize> preparedSizes() const
    {
        const std::lock_guard lock(mutex);
        return prepared;
    }

    QString path;

private:
    mutable std::mutex mutex;
    mutable QList<QSize> prepared;
};

const PathPicture &fake(const LoadResult &result)
{
    return static_cast<const PathPicture &>(*result.picture);
}

// Records every load. A load waits until the gate opens or it is
// cancelled. Names with "bad" fail, names with "throw" throw.
class GatedLoads
{
public:
    PictureWorker::Load function()
    {
        return [this](const QString &path, const CancelFlag &cancel) {
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_paths << path;
            m_onAsker += std::this_thread::get_id() == m_asker;
            m_changed.notify_all();
            // Bounded, so that a cancel that never comes fails the case
            // rather than hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!m_open && !cancel.cancelled() && std::chrono::steady_clock::now() < deadline)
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
    int finished() { return read(m_finished); }
    int onAsker() { return read(m_onAsker); }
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
    int m_onAsker = 0;
    const std::thread::id m_asker = std::this_thread::get_id();
    int m_cancelled = 0;
    QStringList m_paths;
};

// What the asking thread was told: "path" for a picture, "path: error"
// for a failure, each told on the asking thread.
struct Told
{
    QStringList results;
    int offThread = 0;

    PictureWorker::Arrival arrival(const QString &wanted)
    {
        return [this, wanted, asker = std::this_thread::get_id()](LoadResult result) {
            offThread += std::this_thread::get_id() != asker;
            if (!result.ok())
                results << wanted + ": " + result.error;
            else if (fake(result).path != wanted)
                results << wanted + " told " + fake(result).path;
            else
                results << wanted;
        };
    }
};

} // namespace

class TestPictureWorker : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void preparesForTheFrame();
    void newestWantWins();
    void preparingComesBeforeLoadingAhead();
};

void TestPictureWorker::steps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("loads");
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<int>("servedAhead");
    QTest::addColumn<QStringList>("told");

    // Steps: want P, ahead P, unwant, drop, open (the gate), started N /
    // finished N (wait for N loads to start / finish), told N (wait until
    // N results were told), bye (the worker goes). At the end the gate
    // opens, and what is told is collected.
    QTest::newRow("wanted: loaded on the worker, told once")
        << "want a" << 1 << 0 << 0 << QStringList{"a"};
    QTest::newRow("wanted while loading ahead: loaded once")
        << "ahead a; started 1; want a" << 1 << 0 << 1 << QStringList{"a"};
    QTest::newRow("wanted after loading ahead: not loaded again")
        << "open; ahead a; finished 1; want a" << 1 << 0 << 1 << QStringList{"a"};
    QTest::newRow("another picture wanted: the first is cancelled, never told")
        << "want a; started 1; want b" << 2 << 1 << 0 << QStringList{"b"};
    QTest::newRow("nothing wanted any more: cancelled, nothing told")
        << "want a; started 1; unwant" << 1 << 1 << 0 << QStringList{};
    QTest::newRow("wanted elsewhere, ahead cancelled")
        << "ahead a; started 1; want b" << 2 << 1 << 0 << QStringList{"b"};
    QTest::newRow("a failing file found ahead is decoded once")
        << "open; ahead bad; finished 1; want bad" << 1 << 0 << 1 << QStringList{"bad: broken"};
    QTest::newRow("a failing file is not decoded again, ahead or wanted")
        << "open; want bad; told 1; ahead bad; want bad" << 1 << 0 << 0 << QStringList{"bad: broken", "bad: broken"};
    QTest::newRow("until everything is dropped")
        << "open; want bad; told 1; drop; want bad" << 2 << 0 << 0 << QStringList{"bad: broken", "bad: broken"};
    QTest::newRow("a loader that throws fails the picture, not the program")
        << "open; want throw" << 1 << 0 << 0 << QStringList{"throw: the loader failed: out of luck"};
    QTest::newRow("loading, dropped, wanted: loaded again")
        << "want a; started 1; drop; want a" << 2 << 1 << 0 << QStringList{"a"};
    QTest::newRow("done ahead, dropped, wanted: loaded again")
        << "open; ahead a; finished 1; drop; want a" << 2 << 0 << 0 << QStringList{"a"};
    QTest::newRow("ahead again for another: the first is cancelled, only the second kept")
        << "ahead a; started 1; ahead b; open; finished 2; want b" << 2 << 1 << 1 << QStringList{"b"};
    QTest::newRow("bye while loading: the load is cancelled, nothing told")
        << "want a; started 1; bye" << 1 << 1 << 0 << QStringList{};
}

void TestPictureWorker::steps()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, told);
    GatedLoads loads;
    Told heard;
    int served = 0;
    std::optional<PictureWorker> worker(std::in_place, loads.function());
    for (const QString &step : steps.split(';')) {
        const QStringList words = step.trimmed().split(' ');
        const QString &verb = words[0];
        if (verb == "want") {
            worker->want(words[1], {}, heard.arrival(words[1]));
        } else if (verb == "ahead") {
            worker->prefetch(words[1]);
        } else if (verb == "unwant") {
            worker->unwant();
        } else if (verb == "drop") {
            worker->drop();
        } else if (verb == "open") {
            loads.open();
        } else if (verb == "started") {
            QVERIFY2(loads.waitStarted(words[1].toInt()), qPrintable(step));
        } else if (verb == "finished") {
            QVERIFY2(loads.waitFinished(words[1].toInt()), qPrintable(step));
        } else if (verb == "told") {
            QTRY_COMPARE(heard.results.size(), words[1].toInt());
        } else if (verb == "bye") {
            worker.reset();
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
    loads.open();
    if (worker) {
        // Everything wanted is told; then, a while later, nothing more.
        QTRY_COMPARE(heard.results.size(), told.size());
        QTest::qWait(50);
        served = worker->prefetchedTakes();
        worker.reset();
    }
    QCOMPARE(heard.results, told);
    QCOMPARE(heard.offThread, 0);
    QTEST(loads.started(), "loads");
    QTEST(loads.cancelled(), "cancelled");
    QCOMPARE(loads.onAsker(), 0);
    QTEST(served, "servedAhead");
}

void TestPictureWorker::preparesForTheFrame()
{
    GatedLoads loads;
    loads.open();
    PictureWorker worker(loads.function());
    Told heard;
    LoadResult got;
    worker.want("a.jpg", [](QSize natural) { return natural / 2; }, [&](LoadResult result) { got = result; });
    QTRY_VERIFY(got.ok());
    QCOMPARE(fake(got).preparedSizes(), QList<QSize>{QSize(200, 150)});

    // Prepared again for another size; the newer request of two wins.
    int ready = 0;
    worker.prepare(got.picture, QSize(100, 75), [&] { ++ready; });
    worker.prepare(got.picture, QSize(300, 225), [&] { ++ready; });
    QTRY_VERIFY(ready >= 1);
    QTest::qWait(50);
    QVERIFY(ready <= 2);
    QCOMPARE(fake(got).preparedSizes().last(), QSize(300, 225));
}

void TestPictureWorker::newestWantWins()
{
    GatedLoads loads;
    PictureWorker worker(loads.function());
    Told heard;
    // Held Right through 50 pictures: a load the worker started is
    // cancelled by the next want (at the gate here), a want not yet
    // started is replaced by the next; so only the last is loaded to its
    // end, and told.
    for (int i = 0; i < 50; ++i) {
        const QString path = QStringLiteral("%1.jpg").arg(i);
        worker.want(path, {}, heard.arrival(path));
    }
    QVERIFY(loads.waitStarted(1));
    loads.open();
    QTRY_COMPARE(heard.results, QStringList{"49.jpg"});
    QVERIFY(loads.waitFinished(loads.started()));
    QCOMPARE(loads.cancelled(), loads.started() - 1);
    QCOMPARE(loads.paths().count("49.jpg"), 1);
}

// The picture on screen is prepared for a new size before the one loading
// ahead is finished, which is loaded again afterwards.
void TestPictureWorker::preparingComesBeforeLoadingAhead()
{
    GatedLoads loads;
    PictureWorker worker(loads.function());
    const auto shown = std::make_shared<PathPicture>("shown.jpg");
    worker.prefetch("next.jpg");
    QVERIFY(loads.waitStarted(1));
    int ready = 0;
    worker.prepare(shown, QSize(64, 48), [&] { ++ready; });
    QTRY_COMPARE(ready, 1);
    QCOMPARE(shown->preparedSizes(), QList<QSize>{QSize(64, 48)});
    loads.open();
    QVERIFY(loads.waitFinished(2));
    QCOMPARE(loads.paths(), QStringList({"next.jpg", "next.jpg"}));
    QCOMPARE(loads.cancelled(), 1);
    Told heard;
    worker.want("next.jpg", {}, heard.arrival("next.jpg"));
    QTRY_COMPARE(heard.results, QStringList{"next.jpg"});
    QCOMPARE(worker.prefetchedTakes(), 1);
}

QTEST_GUILESS_MAIN(TestPictureWorker)
#include "test_pictureworker.moc"
