#pragma once

// What the test programs of every module share: stand-in pictures and
// files to scan.

#include "picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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
