#include "frameworker.h"

#include <exception>

FrameWorker::FrameWorker() : m_asker(std::make_unique<QObject>()), m_worker([this] { run(); }) {}

FrameWorker::~FrameWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.reset();
        if (m_running)
            m_running->cancel();
    }
    m_changed.notify_all();
    m_worker.join();
    m_asker.reset();
}

void FrameWorker::advance(PicturePtr picture, QSize devicePixels, Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_running)
            m_running->cancel();
        m_waiting = Job{std::move(picture), devicePixels, std::move(done), std::make_shared<CancelFlag>()};
    }
    m_changed.notify_all();
}

void FrameWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_waiting; });
        if (m_stopping)
            return;
        Job job = std::move(*m_waiting);
        m_waiting.reset();
        m_running = job.cancel;
        lock.unlock();

        bool prepared = false;
        // Nothing a decoder does may end the program from this thread.
        try {
            prepared = job.picture->prepareNextFrame(job.pixels, *job.cancel);
        } catch (const std::exception &) {
            prepared = false;
        } catch (...) {
            prepared = false;
        }
        lock.lock();
        m_running.reset();
        // Under the lock: a newer request either came before this check or
        // finds the job done.
        if (!job.cancel->cancelled() && job.done)
            QMetaObject::invokeMethod(
                m_asker.get(), [done = std::move(job.done), prepared] { done(prepared); }, Qt::QueuedConnection);
        // The picture is let go outside the lock.
        lock.unlock();
        job = {};
        lock.lock();
    }
}
