#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

#include <functional>

// What a scan is doing when it reports its progress.
enum class ScanStage {
    Directories, // count: the subdirectories found so far
    Files,       // count: the pictures found so far
};

// What a scan tells while it runs. Either may be empty.
struct ScanObserver
{
    // Before each directory is read; tests slow a scan with it.
    std::function<void(const QString &directory)> listing;
    // After each step of a stage, and once more with last set when the stage
    // has found anything, so that its final count is always told.
    std::function<void(ScanStage stage, int count, bool last)> progress;
};

// What a scan found.
struct ScanResult
{
    // The chosen directory and, with subdirectories, every directory below
    // it, in the order the pictures are played.
    QStringList dirList;
    // The full path of every picture, directory by directory, each
    // directory's pictures in name order.
    QStringList picList;
    // The subdirectories this scan met.
    int subDirCount = 0;
    // Why the chosen directory could not be read; empty when it could.
    QString error;
};

// Builds a playlist: lists root (and, with subDirs, every directory below
// it, each reached once however many links lead to it), orders the
// directories and each directory's pictures by collator, and joins the
// paths. A subdirectory that cannot be read contributes nothing; a root
// that cannot be read gives no pictures and the error.
ScanResult scanPlaylist(const QString &root, bool subDirs, const QCollator &collator,
                        const ScanObserver &observer = {});
