/*
 * Reads byte ranges for the HEIF reader, either from a view in memory or from an open file with
 * pread. Both return empty unless the whole range lies within the source.
 */
#include "heifsource.h"

#include "bytesource.h"

#include <cerrno>

QByteArray MemoryHeifSource::read(qint64 offset, qint64 length) const
{
    // Written as length > size - offset so that offset + length cannot overflow.
    if (offset < 0 || length < 0 || offset > m_data.size() || length > m_data.size() - offset)
        return {};
    return m_data.sliced(offset, length).toByteArray();
}

FileHeifSource::FileHeifSource(const QString &path) : m_file(openRegularFile(path, m_size, m_error)) {}

QByteArray FileHeifSource::read(qint64 offset, qint64 length) const
{
    if (!ok() || offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return {};
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread takes the position itself, so no file offset is shared. An interrupted call is
        // retried, a short read continues where it stopped, and end of file or an error gives
        // empty.
        const ssize_t got = ::pread(m_file.get(), bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        done += got;
    }
    return bytes;
}
