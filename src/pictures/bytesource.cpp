#include "bytesource.h"

#include "filename.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

qint64 MemoryByteSource::read(char *into, qint64 count)
{
    const qint64 n = std::clamp<qint64>(m_data.size() - m_position, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(into, m_data.data() + m_position, size_t(n));
    m_position += n;
    return n;
}

bool MemoryByteSource::skip(qint64 count)
{
    if (count < 0 || count > m_data.size() - m_position) {
        m_position = m_data.size();
        return false;
    }
    m_position += count;
    return true;
}

int openRegularFile(const QString &path, qint64 &size, QString &error)
{
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = QStringLiteral("cannot open the file: %1").arg(qt_error_string(errno));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0)
        error = QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
    else if (!S_ISREG(status.st_mode))
        error = QStringLiteral("not a regular file");
    if (!error.isEmpty()) {
        ::close(fd);
        return -1;
    }
    size = status.st_size;
    return fd;
}

FileByteSource::FileByteSource(const QString &path) : m_file(openRegularFile(path, m_size, m_error))
{
    // The descriptor was opened without waiting; reads of a regular file
    // block as usual either way.
    if (m_file.get() >= 0)
        m_buffer = std::make_unique<std::array<char, 64 * 1024>>();
}

void FileByteSource::findStretch()
{
    const int fd = m_file.get();
    m_inHole = false;
    m_stretchEnd = m_size;
    const off_t data = ::lseek(fd, m_position, SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        m_inHole = true; // nothing but a hole up to the end
    } else if (data > m_position) {
        m_inHole = true;
        m_stretchEnd = std::min<qint64>(data, m_size);
    } else if (data == m_position) {
        const off_t hole = ::lseek(fd, m_position, SEEK_HOLE);
        if (hole > m_position)
            m_stretchEnd = std::min<qint64>(hole, m_size);
    }
    // A file system that does not tell holes: all of it is data.
    ::lseek(fd, m_position, SEEK_SET);
}

qint64 FileByteSource::readFile(char *into, qint64 count)
{
    qint64 done = 0;
    while (done < count && m_position < m_size) {
        if (m_position >= m_stretchEnd)
            findStretch();
        if (m_inHole) {
            const qint64 zeros = std::min(count - done, m_stretchEnd - m_position);
            std::memset(into + done, 0, size_t(zeros));
            done += zeros;
            m_position += zeros;
            if (m_position >= m_stretchEnd)
                ::lseek(m_file.get(), m_position, SEEK_SET);
            continue;
        }
        const qint64 wanted = std::min(count - done, m_stretchEnd - m_position);
        const ssize_t n = ::read(m_file.get(), into + done, size_t(wanted));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
            break;
        }
        if (n == 0)
            break;
        done += n;
        m_position += n;
    }
    return done;
}

qint64 FileByteSource::read(char *into, qint64 count)
{
    if (!ok() || count <= 0)
        return 0;
    qint64 done = std::min(count, m_bufferEnd - m_bufferNext);
    std::memcpy(into, m_buffer->data() + m_bufferNext, size_t(done));
    m_bufferNext += done;
    if (done == count)
        return done;

    // Large reads go straight into the caller's memory; small ones refill
    // the buffer first.
    const qint64 rest = count - done;
    if (rest >= qint64(m_buffer->size()))
        return done + readFile(into + done, rest);
    m_bufferNext = 0;
    m_bufferEnd = readFile(m_buffer->data(), qint64(m_buffer->size()));
    const qint64 more = std::min(rest, m_bufferEnd);
    std::memcpy(into + done, m_buffer->data(), size_t(more));
    m_bufferNext = more;
    return done + more;
}

bool FileByteSource::skip(qint64 count)
{
    if (!ok() || count < 0)
        return false;
    const qint64 buffered = m_bufferEnd - m_bufferNext;
    if (count <= buffered) {
        m_bufferNext += count;
        return true;
    }
    const qint64 target = m_position + (count - buffered);
    m_bufferNext = m_bufferEnd = 0;
    if (target > m_size) {
        m_position = m_size;
        ::lseek(m_file.get(), m_size, SEEK_SET);
        return false;
    }
    if (::lseek(m_file.get(), target, SEEK_SET) != target) {
        m_error = QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
        return false;
    }
    m_position = target;
    return true;
}
