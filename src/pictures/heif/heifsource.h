#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "filedescriptor.h"

// The bytes of a HEIF file where they lie: its container is read box by
// box and its tiles one by one, so that a large file is never held whole.
class HeifSource
{
public:
    virtual ~HeifSource() = default;
    virtual qint64 size() const = 0;
    // length bytes from offset; empty when they cannot be read whole.
    virtual QByteArray read(qint64 offset, qint64 length) const = 0;
};

class MemoryHeifSource : public HeifSource
{
public:
    explicit MemoryHeifSource(QByteArrayView data) : m_data(data) {}
    qint64 size() const override { return m_data.size(); }
    QByteArray read(qint64 offset, qint64 length) const override;

private:
    QByteArrayView m_data;
};

// A regular file, opened as FileByteSource opens one.
class FileHeifSource : public HeifSource
{
public:
    explicit FileHeifSource(const QString &path);
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, qint64 length) const override;

private:
    // Before the descriptor, which is opened with them.
    qint64 m_size = 0;
    QString m_error;
    FileDescriptor m_file;
};
