#pragma once

// A picture source that has every picture at hand, for the tests of the
// show's rules: a request is answered at once, nothing is prepared, and
// what is asked ahead is only recorded.

#include "picturesource.h"

#include <QStringList>

#include <functional>

class ImmediatePictures : public PictureSource
{
public:
    using Loader = std::function<LoadResult(const QString &path)>;

    explicit ImmediatePictures(Loader loader) : m_loader(std::move(loader)) {}

    void request(const QString &path, QSize, Arrival arrival) override { arrival(path, m_loader(path)); }
    void withdraw() override {}
    void prefetch(const QString &path, QSize) override { ahead << path; }
    void forget() override { ++forgotten; }
    void prepare(const PicturePtr &, QSize, Ready) override {}
    void prepareNextFrame(const PicturePtr &, QSize, FrameReady) override {}

    QStringList ahead;  // every path asked ahead, in order
    int forgotten = 0;  // how often everything was forgotten

private:
    Loader m_loader;
};
