#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

#include <memory>

// Lists directories for the playlist builder with readdir-class calls, the
// entry type from the directory itself and a stat only where that type is
// unknown or a link.
//
// One lister serves one scan: it remembers every directory it has reached
// (device and inode), so a directory reached a second time through a link is
// not reported again and a link loop cannot grow the scan without end.
//
// Names, not paths, are returned. Hidden entries (a leading ".") are never
// returned. A picture is a regular file, or a link to one, whose name ends in
// one of the picture extensions (see PictureExtensions, any case).
class DirectoryLister
{
public:
    explicit DirectoryLister(const QCollator &collator);
    ~DirectoryLister();
    DirectoryLister(const DirectoryLister &) = delete;
    DirectoryLister &operator=(const DirectoryLister &) = delete;

    // Marks the scan's own directory as reached, so that a link back to it is
    // not followed. Returns false, with a reason in error, if it cannot be read.
    bool enterRoot(const QString &directory, QString *error);

    // The subdirectories of directory in the order the file system yields
    // them, skipping any already reached in this scan. Also remembers the
    // picture names it sees there, so that pictures() or appendPictures() on
    // the same directory need not read it again. Returns false (and an empty list) if the
    // directory cannot be read.
    bool subdirectories(const QString &directory, QStringList *names, QString *error);

    // The picture names of directory, sorted by the collator (case-insensitive,
    // the user's locale) with exact comparison as the tie-break so the order
    // is total. Returns false (and an empty list) if it cannot be read.
    bool pictures(const QString &directory, QStringList *names, QString *error);

    // Appends prefix + name for every picture of directory to paths, in the
    // order of pictures(). A scan builds its playlist with this: one string
    // per picture rather than a name and then a joined path. Appends nothing
    // and returns false if the directory cannot be read.
    bool appendPictures(const QString &directory, const QString &prefix, QStringList *paths, QString *error);

    // Sorts texts (names, or the directory paths of a scan) in the order
    // pictures() gives, at a fraction of the cost of sorting with
    // QCollator::compare for the names cameras and people give.
    void sort(QStringList *texts) const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// True if a file name carries one of the picture extensions, any case.
bool hasPictureExtension(const QString &fileName);
