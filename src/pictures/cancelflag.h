#pragma once

#include <atomic>

// Tells a decode running on another thread to stop. Decoders look at it
// between rows, records or blocks of input and then fail at once; whoever
// cancelled throws the result away.
class CancelFlag
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // A flag nobody sets, for a decode that is never cancelled.
    static const CancelFlag &never()
    {
        static const CancelFlag flag;
        return flag;
    }

private:
    std::atomic<bool> m_cancelled{false};
};
