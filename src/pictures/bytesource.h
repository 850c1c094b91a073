#pragma once

#include "filedescriptor.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>

// Where a decoder reads a file's bytes from, front to back: the file itself,
// read as the decoder goes so that a large file never sits in memory whole,
// or bytes already in memory (a bitmap inside a metafile, a fuzz input).
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Copies up to count bytes from the current position into `into` and
    // moves past them; fewer only at the end of the data or on a read
    // error (then error() says which).
    virtual qint64 read(char *into, qint64 count) = 0;
    // Moves count bytes on without reading them; false past the end.
    virtual bool skip(qint64 count) = 0;
    // How far from the start the next read begins.
    virtual qint64 position() const = 0;
    // The size of the whole data, as the file system states it.
    virtual qint64 size() const = 0;

    const QString &error() const { return m_error; }

protected:
    QString m_error;
};

class MemoryByteSource : public ByteSource
{
public:
    explicit MemoryByteSource(QByteArrayView data) : m_data(data) {}

    qint64 read(char *into, qint64 count) override;
    bool skip(qint64 count) override;
    qint64 position() const override { return m_position; }
    qint64 size() const override { return m_data.size(); }

private:
    QByteArrayView m_data;
    qint64 m_position = 0;
};

// count bytes of another source, from where it stands: the pixels of a
// bitmap inside a record of a metafile read from its file.
class PartByteSource : public ByteSource
{
public:
    PartByteSource(ByteSource &whole, qint64 count)
        : m_whole(whole), m_start(whole.position()), m_size(std::max<qint64>(0, count))
    {
    }

    qint64 read(char *into, qint64 count) override
    {
        const qint64 n = m_whole.read(into, std::min(count, m_size - position()));
        m_error = m_whole.error();
        return n;
    }
    bool skip(qint64 count) override { return count <= m_size - position() && m_whole.skip(count); }
    qint64 position() const override { return m_whole.position() - m_start; }
    qint64 size() const override { return m_size; }

private:
    ByteSource &m_whole;
    qint64 m_start;
    qint64 m_size;
};

// Opens path for reading, never waiting on a FIFO or a device: a
// descriptor of anything but a regular file (or a link to one) is closed
// again. Its size into size; on failure -1, and why into error.
int openRegularFile(const QString &path, qint64 &size, QString &error);

// A regular file opened for reading. The open never waits on a FIFO or a
// device, and anything but a regular file (or a link to one) fails.
class FileByteSource : public ByteSource
{
public:
    // Opens path; on failure ok() is false and error() says why.
    explicit FileByteSource(const QString &path);

    bool ok() const { return m_file.get() >= 0 && m_error.isEmpty(); }

    qint64 read(char *into, qint64 count) override;
    bool skip(qint64 count) override;
    qint64 position() const override { return m_position - (m_bufferEnd - m_bufferNext); }
    qint64 size() const override { return m_size; }

private:
    qint64 readFile(char *into, qint64 count);
    // Where the stretch of data or of hole that holds the position ends.
    void findStretch();

    qint64 m_size = 0; // before the descriptor, which is opened with it
    FileDescriptor m_file;
    qint64 m_position = 0; // of the file descriptor
    // The stretch of the file the position is in: a hole (a sparse file's
    // part that was never written) reads as zeros without the system
    // making pages of zeros for it, which costs it a second a few hundred
    // megabytes.
    qint64 m_stretchEnd = 0;
    bool m_inHole = false;
    // Small reads (the rows of a narrow bitmap) are served from here, so
    // that they do not cost a system call each.
    std::unique_ptr<std::array<char, 64 * 1024>> m_buffer;
    qint64 m_bufferNext = 0;
    qint64 m_bufferEnd = 0;
};
