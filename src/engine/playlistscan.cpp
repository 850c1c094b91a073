#include "playlistscan.h"

#include "directorylister.h"
#include "paths.h"

#include <utility>
#include <vector>

namespace {

class Scan
{
public:
    Scan(const QCollator &collator, const ScanObserver &observer) : m_lister(collator), m_observer(observer) {}

    ScanResult run(const QString &root, bool subDirs);

private:
    void collectSubDirs(const QString &root);
    void collectPictures(const QString &root);

    void listing(const QString &directory)
    {
        if (m_observer.listing)
            m_observer.listing(directory);
    }
    void progress(ScanStage stage, qsizetype count, bool last = false)
    {
        if (m_observer.progress)
            m_observer.progress(stage, int(count), last);
    }

    DirectoryLister m_lister;
    const ScanObserver &m_observer;
    ScanResult m_result;
};

ScanResult Scan::run(const QString &root, bool subDirs)
{
    const bool readable = m_lister.enterRoot(root, &m_result.error);
    if (readable && subDirs)
        collectSubDirs(root);
    m_result.dirList.append(root);
    m_lister.sort(&m_result.dirList);
    if (readable)
        collectPictures(root);
    return std::move(m_result);
}

// Appends every directory below root to the directory list. All
// subdirectories of one directory are listed before any of them is entered;
// an explicit stack keeps a deep tree off the call stack.
void Scan::collectSubDirs(const QString &root)
{
    struct Level
    {
        QStringList children;
        qsizetype next = 0;
    };

    QStringList names;
    QString ignored;
    const auto listLevel = [&](const QString &parent) {
        Level level;
        listing(parent);
        if (!m_lister.subdirectories(parent, &names, &ignored))
            return level;
        const QString base = StripTrailingDelimiter(parent) + u'/';
        for (const QString &name : std::as_const(names)) {
            QString path = base + name;
            m_result.dirList.append(path);
            level.children.append(std::move(path));
            progress(ScanStage::Directories, ++m_result.subDirCount);
        }
        return level;
    };

    std::vector<Level> stack;
    stack.push_back(listLevel(root));
    while (!stack.empty()) {
        Level &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            continue;
        }
        const QString child = top.children[top.next++];
        stack.push_back(listLevel(child));
    }
    if (m_result.subDirCount > 0)
        progress(ScanStage::Directories, m_result.subDirCount, true);
}

void Scan::collectPictures(const QString &root)
{
    QString ignored;
    for (const QString &directory : std::as_const(m_result.dirList)) {
        // A subdirectory that cannot be read contributes nothing; the root
        // was read by enterRoot, so a failure there now is a race with
        // whoever removed it, and is reported as the root's error.
        QString *why = directory == root ? &m_result.error : &ignored;
        listing(directory);
        m_lister.appendPictures(directory, StripTrailingDelimiter(directory) + u'/', &m_result.picList, why);
        progress(ScanStage::Files, m_result.picList.size());
    }
    if (!m_result.picList.isEmpty())
        progress(ScanStage::Files, m_result.picList.size(), true);
}

} // namespace

ScanResult scanPlaylist(const QString &root, bool subDirs, const QCollator &collator, const ScanObserver &observer)
{
    return Scan(collator, observer).run(root, subDirs);
}
