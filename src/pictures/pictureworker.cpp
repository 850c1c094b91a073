#include "pictureworker.h"

#include <exception>

namespace {

constexpr qsizetype MaxKeptFailures = 10'000;

} // namespace

PictureWorker::PictureWorker(Load load)
    : m_load(std::move(load)), m_asker(std::make_unique<QObject>()), m_worker([this] { run(); })
{
}

PictureWorker::~PictureWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_show.reset();
        m_prepare.reset();
        m_ahead.reset();
        cancelRunning();
    }
    m_changed.notify_all();
    m_worker.join();
    // Whatever was told but not yet heard goes with the asker.
    m_asker.reset();
}

void PictureWorker::cancelRunning()
{
    if (m_running) {
        m_running->wanted = false;
        m_running->cancel->cancel();
    }
}

bool PictureWorker::runningLoads(const QString &path) const
{
    return m_running && m_running->wanted && m_running->job.kind != Kind::Prepare && m_running->job.path == path;
}

void PictureWorker::tell(std::function<void()> call)
{
    QMetaObject::invokeMethod(m_asker.get(), std::move(call), Qt::QueuedConnection);
}

void PictureWorker::want(const QString &path, Fit fit, Arrival arrival)
{
    {
        const std::lock_guard lock(m_mutex);
        m_show.reset();
        if (m_done && m_done->first == path) {
            LoadResult result = std::move(m_done->second);
            m_done.reset();
            ++m_prefetchedTakes;
            // Nothing else is wanted for the show now.
            if (m_running && m_running->job.kind == Kind::Show)
                cancelRunning();
            if (arrival)
                tell([arrival = std::move(arrival), result = std::move(result)] { arrival(result); });
            return;
        }
        if (const auto failure = m_failures.constFind(path); failure != m_failures.cend()) {
            if (m_running && m_running->job.kind == Kind::Show)
                cancelRunning();
            if (arrival)
                tell([arrival = std::move(arrival), why = *failure] { arrival(LoadResult::failure(why)); });
            return;
        }
        if (runningLoads(path)) {
            // Half done already, ahead or for the show: it is told when done.
            if (m_running->job.kind == Kind::Ahead)
                ++m_prefetchedTakes;
            m_running->job.kind = Kind::Show;
            m_running->job.arrival = std::move(arrival);
            return;
        }
        // The worker is wanted for this now: a preparation of the picture
        // it replaces, or one loading ahead, is no longer worth finishing.
        cancelRunning();
        m_show = Job{Kind::Show, path, std::move(fit), std::move(arrival), {}, {}, {}};
    }
    m_changed.notify_all();
}

void PictureWorker::unwant()
{
    const std::lock_guard lock(m_mutex);
    m_show.reset();
    if (m_running && m_running->job.kind == Kind::Show)
        cancelRunning();
}

void PictureWorker::prefetch(const QString &path, Fit fit)
{
    {
        const std::lock_guard lock(m_mutex);
        if ((m_show && m_show->path == path) || runningLoads(path) || (m_done && m_done->first == path)
            || m_failures.contains(path))
            return;
        if (m_running && m_running->job.kind == Kind::Ahead)
            cancelRunning();
        // A picture loaded ahead for another path will not be wanted now.
        m_done.reset();
        m_ahead = Job{Kind::Ahead, path, std::move(fit), {}, {}, {}, {}};
    }
    m_changed.notify_all();
}

void PictureWorker::prepare(PicturePtr picture, QSize devicePixels, Ready ready)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_running && m_running->wanted && m_running->job.kind == Kind::Prepare
            && m_running->job.picture == picture && m_running->job.pixels == devicePixels) {
            m_running->job.ready = std::move(ready);
            return;
        }
        if (m_running && m_running->job.kind == Kind::Prepare)
            cancelRunning();
        // The picture on screen comes before the one loading ahead, which
        // is loaded again afterwards.
        if (m_running && m_running->wanted && m_running->job.kind == Kind::Ahead) {
            if (!m_ahead)
                m_ahead = m_running->job;
            cancelRunning();
        }
        m_prepare = Job{Kind::Prepare, {}, {}, {}, std::move(picture), devicePixels, std::move(ready)};
    }
    m_changed.notify_all();
}

void PictureWorker::drop()
{
    const std::lock_guard lock(m_mutex);
    m_show.reset();
    m_prepare.reset();
    m_ahead.reset();
    m_done.reset();
    m_failures.clear();
    cancelRunning();
}

int PictureWorker::prefetchedTakes() const
{
    const std::lock_guard lock(m_mutex);
    return m_prefetchedTakes;
}

LoadResult PictureWorker::work(const Job &job, const CancelFlag &cancel)
{
    // Nothing a loader does may end the program from this thread.
    try {
        if (job.kind == Kind::Prepare) {
            job.picture->prepare(job.pixels, cancel);
            return {};
        }
        LoadResult result = m_load(job.path, cancel);
        if (result.ok() && job.fit) {
            const QSize pixels = job.fit(result.picture->naturalSize());
            if (!pixels.isEmpty())
                result.picture->prepare(pixels, cancel);
        }
        return result;
    } catch (const std::exception &error) {
        return LoadResult::failure(QStringLiteral("the loader failed: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        return LoadResult::failure(QStringLiteral("the loader failed"));
    }
}

void PictureWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_show || m_prepare || m_ahead; });
        if (m_stopping)
            return;
        std::optional<Job> &next = m_show ? m_show : m_prepare ? m_prepare : m_ahead;
        m_running = Running{std::move(*next), std::make_shared<CancelFlag>(), true};
        next.reset();
        const Job job = m_running->job;
        const std::shared_ptr<CancelFlag> cancel = m_running->cancel;
        lock.unlock();

        LoadResult result = work(job, *cancel);

        lock.lock();
        Running done = std::move(*m_running);
        m_running.reset();
        if (done.wanted && !cancel->cancelled()) {
            finish(done, std::move(result));
        } else {
            // What nobody wants is let go outside the lock.
            lock.unlock();
            result = {};
            done = {};
            lock.lock();
        }
    }
}

// Under the lock.
void PictureWorker::finish(Running &done, LoadResult result)
{
    // A few hundred bytes a file; a folder of broken files is rescanned
    // long before that matters.
    if (done.job.kind != Kind::Prepare && !result.ok() && m_failures.size() < MaxKeptFailures)
        m_failures.insert(done.job.path, result.error);
    switch (done.job.kind) {
    case Kind::Show:
        if (done.job.arrival)
            tell([arrival = std::move(done.job.arrival), result = std::move(result)] { arrival(result); });
        break;
    case Kind::Ahead:
        m_done.emplace(done.job.path, std::move(result));
        break;
    case Kind::Prepare:
        if (done.job.ready)
            tell(std::move(done.job.ready));
        break;
    }
}
