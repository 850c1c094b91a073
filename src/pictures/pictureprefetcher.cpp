#include "pictureprefetcher.h"

PicturePrefetcher::PicturePrefetcher(Load load) : m_load(std::move(load)), m_worker([this] { run(); }) {}

PicturePrefetcher::~PicturePrefetcher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queued.reset();
    }
    m_changed.notify_all();
    // A decode under way is finished first; it is the only wait here.
    m_worker.join();
}

void PicturePrefetcher::prefetch(const QString &path, Fit fit)
{
    {
        const std::lock_guard lock(m_mutex);
        if (path == m_running || (m_done && m_done->first == path))
            return;
        m_queued = Request{path, std::move(fit)};
    }
    m_changed.notify_all();
}

void PicturePrefetcher::drop()
{
    const std::lock_guard lock(m_mutex);
    ++m_generation;
    m_queued.reset();
    m_done.reset();
}

LoadResult PicturePrefetcher::take(const QString &path)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_queued && m_queued->path == path)
            m_queued.reset();
        // Half done already: waiting is quicker than starting again.
        const quint64 generation = m_generation;
        m_changed.wait(lock, [&] { return m_running != path || m_generation != generation; });
        if (m_done && m_done->first == path) {
            LoadResult result = std::move(m_done->second);
            m_done.reset();
            ++m_prefetchedTakes;
            return result;
        }
    }
    return m_load(path);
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
        Request request = std::move(*m_queued);
        m_queued.reset();
        m_running = request.path;
        const quint64 generation = m_generation;
        lock.unlock();

        LoadResult result = m_load(request.path);
        if (result.ok() && request.fit)
            result.picture->prepare(request.fit(result.picture->naturalSize()), CancelFlag::never());

        lock.lock();
        m_running.clear();
        // A failure is not kept: taking the path loads it again and reports
        // the failure then, as a load without prefetch would.
        if (generation == m_generation && result.ok())
            m_done.emplace(request.path, std::move(result));
        m_changed.notify_all();
    }
}
