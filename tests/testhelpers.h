#pragma once

// What the test programs of every module share: stand-in pictures and
// files to scan.

#include "picture.h"
#include "writefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>

// A picture of a natural size that draws nothing.
class FakePicture : public Picture
{
public:
    explicit FakePicture(QSize size = QSize(400, 300)) : m_size(size) {}
    QSize naturalSize() const override { return m_size; }
    void draw(QPainter &, const QRect &) const override {}

private:
    QSize m_size;
};

// An empty file at path, in new folders where needed; the test fails if it
// cannot be made.
inline void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// A new temporary folder holding empty files of these names (relative
// paths, in new folders where needed).
inline std::unique_ptr<QTemporaryDir> folderWith(std::initializer_list<const char *> names)
{
    auto folder = std::make_unique<QTemporaryDir>();
    for (const char *name : names)
        touch(folder->filePath(QString::fromUtf8(name)));
    return folder;
}

// The process's peak resident memory so far, in MiB.
inline qint64 peakResidentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// Orders and texts as the tests expect them: English collation and
// formats, whatever the machine's locale.
inline void useEnglish()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
