#include "pictureprefetcher.h"

#include <exception>

PicturePrefetcher::PicturePrefetcher(Load load) : m_load(std::move(load)), m_worker([this] { run(); }) {}

PicturePrefetcher::~PicturePrefetcher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queued.reset();
        if (m_running)
            m_running->cancel->cancel();
    }
    m_changed.notify_all();
    m_worker.join();
}

void PicturePrefetcher::prefetch(const QString &path, Fit fit)
{
    {
        const std::lock_guard lock(m_mutex);
        if ((m_running && m_running->wanted && m_running->path == path) || (m_done && m_done->first == path))
            return;
        // A dropped load of the same path is being cancelled: the file is
        // read again, from the start.
        m_queued = Request{path, std::move(fit)};
    }
    m_changed.notify_all();
}

void PicturePrefetcher::drop()
{
    const std::lock_guard lock(m_mutex);
    m_queued.reset();
    m_done.reset();
    if (m_running) {
        m_running->wanted = false;
        m_running->cancel->cancel();
    }
}

LoadResult PicturePrefetcher::take(const QString &path)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_queued && m_queued->path == path)
            m_queued.reset();
        // Half done already: waiting is quicker than starting again. Only
        // this thread drops, so a wanted load stays wanted while it waits.
        m_changed.wait(lock, [&] { return !(m_running && m_running->wanted && m_running->path == path); });
        if (m_done && m_done->first == path) {
            LoadResult result = std::move(m_done->second);
            m_done.reset();
            ++m_prefetchedTakes;
            return result;
        }
    }
    return m_load(path, CancelFlag::never());
}

int PicturePrefetcher::prefetchedTakes() const
{
    const std::lock_guard lock(m_mutex);
    return m_prefetchedTakes;
}

void PicturePrefetcher::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_queued; });
        if (m_stopping)
            return;
        const Request request = std::move(*m_queued);
        m_queued.reset();
        const auto cancel = std::make_shared<CancelFlag>();
        m_running = Running{request.path, cancel, true};
        lock.unlock();

        // Nothing a loader does may end the program from this thread.
        LoadResult result;
        try {
            result = m_load(request.path, *cancel);
            if (result.ok() && request.fit)
                result.picture->prepare(request.fit(result.picture->naturalSize()), *cancel);
        } catch (const std::exception &error) {
            result = LoadResult::failure(QStringLiteral("the loader failed: %1").arg(QString::fromLocal8Bit(error.what())));
        } catch (...) {
            result = LoadResult::failure(QStringLiteral("the loader failed"));
        }

        lock.lock();
        const bool keep = m_running->wanted && !cancel->cancelled();
        if (keep)
            m_done.emplace(request.path, std::move(result));
        m_running.reset();
        m_changed.notify_all();
        if (!keep) {
            // A result nobody will take is let go outside the lock.
            lock.unlock();
            result = {};
            lock.lock();
        }
    }
}
