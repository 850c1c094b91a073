#pragma once

#include "bytesource.h"
#include "cancelflag.h"

// Bytes in memory that count how far a decoder read them, and can set a
// cancel flag once it has read a given amount: a decode cancelled in the
// middle, the same way every run.
class CountingSource : public MemoryByteSource
{
public:
    explicit CountingSource(QByteArrayView data, qint64 cancelAfter = -1)
        : MemoryByteSource(data), m_cancelAfter(cancelAfter)
    {
    }

    qint64 read(char *into, qint64 count) override
    {
        const qint64 n = MemoryByteSource::read(into, count);
        if (m_cancelAfter >= 0 && position() >= m_cancelAfter)
            cancel.cancel();
        return n;
    }

    // The furthest the decoder has read or skipped to.
    qint64 reached() const { return position(); }

    CancelFlag cancel;

private:
    qint64 m_cancelAfter;
};
