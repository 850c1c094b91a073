#pragma once

#include "picture.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Prepares the frames of the animation on show on a thread of its own, so
// that a picture loading for the show never holds an animation up, nor an
// animation a load. One frame at a time; a newer request supersedes the
// one waiting or under way (cancelled, and its asker is not told).
class FrameWorker
{
public:
    // Whether a next frame was made ready.
    using Done = std::function<void(bool prepared)>;

    // Tells on the thread that makes the worker.
    FrameWorker();
    ~FrameWorker();
    FrameWorker(const FrameWorker &) = delete;
    FrameWorker &operator=(const FrameWorker &) = delete;

    void advance(PicturePtr picture, QSize devicePixels, Done done);

private:
    struct Job
    {
        PicturePtr picture;
        QSize pixels;
        Done done;
        std::shared_ptr<CancelFlag> cancel;
    };

    void run();

    std::unique_ptr<QObject> m_asker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_waiting;
    std::shared_ptr<CancelFlag> m_running; // the cancel flag of the job under way
    bool m_stopping = false;
    std::thread m_worker;
};
