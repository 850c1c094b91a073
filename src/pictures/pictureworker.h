#pragma once

#include "picture.h"

#include <QHash>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Loads and prepares pictures on a worker thread, so that the thread that
// asks (the window's) never waits: it asks and goes on, and is told on its
// own thread, from its event loop, when the work is done.
//
// One job at a time, the most wanted first: the picture to show, then a
// preparation of the picture on screen for a new size, then the picture
// likely wanted next. A newer request of a kind supersedes the older one,
// and a job nobody wants any more is cancelled; a result nobody wants is
// dropped. A failure is kept: a file found broken, ahead or when wanted, is
// not decoded again until everything is dropped (a folder scanned anew),
// however often it comes round.
class PictureWorker
{
public:
    // Loads a file; gives up, failing, when the flag is set.
    using Load = std::function<LoadResult(const QString &path, const CancelFlag &cancel)>;
    // The size in device pixels a loaded picture will be drawn at, from its
    // natural size; the worker prepares that size too. Empty: none.
    using Fit = std::function<QSize(QSize natural)>;
    using Arrival = std::function<void(LoadResult result)>;
    using Ready = std::function<void()>;

    // Tells on the thread that makes the worker.
    explicit PictureWorker(Load load);
    // Cancels the job under way and waits for it to notice. (The program
    // itself ends without waiting: see main.)
    ~PictureWorker();
    PictureWorker(const PictureWorker &) = delete;
    PictureWorker &operator=(const PictureWorker &) = delete;

    // The picture to show: arrival gets it, or its failure, once. The same
    // path asked again while it loads keeps that load (the newer arrival is
    // told); another path supersedes it.
    void want(const QString &path, Fit fit, Arrival arrival);
    // Nothing is wanted any more: the wanted load stops.
    void unwant();
    // The picture likely wanted next, loaded when nothing more wanted waits.
    void prefetch(const QString &path, Fit fit = {});
    // Gets picture ready to be drawn at devicePixels; ready is told once it
    // is. A newer preparation supersedes the older one.
    void prepare(PicturePtr picture, QSize devicePixels, Ready ready);
    // Forgets every request and result (the files may have changed), and
    // cancels the job under way.
    void drop();

    // How many wanted pictures were served by a load ahead, for tests and
    // benchmarks.
    int prefetchedTakes() const;

private:
    enum class Kind { Show, Ahead, Prepare };
    struct Job
    {
        Kind kind;
        QString path;      // Show, Ahead
        Fit fit;           // Show, Ahead
        Arrival arrival;   // Show
        PicturePtr picture; // Prepare
        QSize pixels;      // Prepare
        Ready ready;       // Prepare
    };
    struct Running
    {
        Job job;
        std::shared_ptr<CancelFlag> cancel;
        bool wanted = true; // false once superseded: the result is thrown away
    };

    void run();
    LoadResult work(const Job &job, const CancelFlag &cancel);
    void finish(Running &done, LoadResult result);
    // Under the lock: the job under way is no longer wanted.
    void cancelRunning();
    bool runningLoads(const QString &path) const;
    // Calls call on the asking thread, from its event loop.
    void tell(std::function<void()> call);

    Load m_load;
    std::unique_ptr<QObject> m_asker;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_show;
    std::optional<Job> m_prepare;
    std::optional<Job> m_ahead;
    std::optional<Running> m_running;
    std::optional<std::pair<QString, LoadResult>> m_done;
    // The files found broken, and why.
    QHash<QString, QString> m_failures;
    int m_prefetchedTakes = 0;
    bool m_stopping = false;
    std::thread m_worker;
};
