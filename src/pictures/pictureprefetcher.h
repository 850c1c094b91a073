#pragma once

#include "picture.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Loads the picture that will be wanted next on a worker thread, so that
// taking it later costs nothing. One request at a time: a newer request
// replaces one not yet started, and a result nobody takes is dropped. A
// failure found ahead is kept like a picture and reported when taken, never
// loaded a second time.
class PicturePrefetcher
{
public:
    // Loads a file; gives up, failing, when the flag is set.
    using Load = std::function<LoadResult(const QString &path, const CancelFlag &cancel)>;
    // The size in device pixels a loaded picture will be drawn at, from its
    // natural size; the worker prepares that size too.
    using Fit = std::function<QSize(QSize natural)>;

    explicit PicturePrefetcher(Load load);
    // Cancels the load under way and waits only for it to notice.
    ~PicturePrefetcher();
    PicturePrefetcher(const PicturePrefetcher &) = delete;
    PicturePrefetcher &operator=(const PicturePrefetcher &) = delete;

    void prefetch(const QString &path, Fit fit = {});
    // Forgets every request and result (the files may have changed), and
    // cancels the load under way.
    void drop();

    // The picture at path: the one loaded ahead if it is for path (waiting
    // for it if it is being loaded), otherwise loaded now on this thread.
    LoadResult take(const QString &path);

    // How many takes were served by the worker, for tests and benchmarks.
    int prefetchedTakes() const;

private:
    void run();

    struct Request
    {
        QString path;
        Fit fit;
    };
    struct Running
    {
        QString path;
        std::shared_ptr<CancelFlag> cancel;
        bool wanted = true; // false once dropped: the result is thrown away
    };

    Load m_load;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Request> m_queued;
    std::optional<Running> m_running;
    std::optional<std::pair<QString, LoadResult>> m_done;
    int m_prefetchedTakes = 0;
    bool m_stopping = false;
    std::thread m_worker;
};
