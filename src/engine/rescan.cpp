// Building the playlist: the directories to visit, then the pictures of each.

#include "slideshow.h"

#include "directorylister.h"
#include "paths.h"
#include "waitcursor.h"

#include <algorithm>
#include <vector>

namespace {

// Counts the subdirectories found by every scan of the run; never reset, so
// the progress text goes on counting from one scan to the next.
int subDirCount = 0;

// Building and showing the progress text for every file would cost as much
// as the scan itself; it is shown when it can be seen.
constexpr qint64 ProgressPeriodMs = 50;

} // namespace

int Slideshow::SubDirCount()
{
    return subDirCount;
}

void Slideshow::Rescan()
{
    m_lastShown.clear();
    m_curDir = m_dirText;
    m_scanning = true;
    // Files may have changed since anything was loaded ahead.
    if (m_prefetch)
        m_prefetch(QString(), QSize());
    m_progressClock.start();
    m_scanClock.start();

    QString error;
    {
        WaitCursor wait;
        DirectoryLister lister(m_collator);
        const bool readable = lister.enterRoot(m_curDir, &error);

        m_dirList.clear();
        if (readable && m_subDirs)
            CollectSubDirs(lister, m_curDir);
        m_dirList.append(m_curDir);
        lister.sort(&m_dirList);

        m_picList.clear();
        if (readable) {
            QString ignored;
            for (const QString &directory : std::as_const(m_dirList)) {
                // A subdirectory that cannot be read contributes nothing; the
                // chosen one was read by enterRoot, so a failure there now is
                // a race with whoever removed it, and the same report follows.
                QString *why = directory == m_curDir ? &error : &ignored;
                if (m_listingHook)
                    m_listingHook(directory);
                lister.appendPictures(directory, StripTrailingDelimiter(directory) + u'/', &m_picList, why);
                reportProgress(TextId::ReadingFiles, int(m_picList.size()), false);
            }
            if (!m_picList.isEmpty())
                reportProgress(TextId::ReadingFiles, int(m_picList.size()), true);
        }
    }
    m_scanning = false;

    if (!m_picList.isEmpty()) {
        m_currentIndex = 0;
        setMainMessage(QString());
        setFullMessage(QString());
        UpdatePlayControls();
        if (m_fullScreen)
            setWindows(false, true);
        ShowCurrent();
    } else {
        showNoPictures();
    }

    // A directory that cannot be read ends like one without pictures, and
    // the user is told why.
    if (!error.isEmpty())
        emit errorReported(text(TextId::CannotReadDirectory, m_chinese).arg(m_curDir, error));
}

void Slideshow::showNoPictures()
{
    m_currentIndex = 0;
    setMainPicture(nullptr);
    setMainMessage(text(TextId::NoImagesAfterScan, m_chinese));
    setFullCaption(QString());
    setFullMessage(m_mainMessage);
    setStatusLine(text(TextId::WelcomeLine, m_chinese));
    UpdatePlayControls();
}

// Appends every directory below directory to DirList. All subdirectories of
// one directory are listed before any of them is entered, as the original
// walk did; an explicit stack keeps a deep tree off the call stack.
void Slideshow::CollectSubDirs(DirectoryLister &lister, const QString &directory)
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
        if (m_listingHook)
            m_listingHook(parent);
        if (!lister.subdirectories(parent, &names, &ignored))
            return level;
        const QString base = StripTrailingDelimiter(parent) + u'/';
        for (const QString &name : std::as_const(names)) {
            ++subDirCount;
            QString path = base + name;
            m_dirList.append(path);
            level.children.append(std::move(path));
            reportProgress(TextId::ReadingDirectories, subDirCount, false);
        }
        return level;
    };

    std::vector<Level> stack;
    stack.push_back(listLevel(directory));
    while (!stack.empty()) {
        Level &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            continue;
        }
        const QString child = top.children[top.next++];
        stack.push_back(listLevel(child));
    }
    if (!m_dirList.isEmpty())
        reportProgress(TextId::ReadingDirectories, subDirCount, true);
}

void Slideshow::reportProgress(TextId id, int count, bool force)
{
    // No window is on screen until the first scan ends: one that runs long
    // shows the start mode's window, so that the user sees it working.
    if (m_firstScan && !m_mainVisible && !m_fullVisible && m_scanClock.elapsed() >= StartWindowDelayMs) {
        setWindows(!m_fullScreen, m_fullScreen);
        force = true;
    }
    if (!force && m_progressClock.elapsed() < ProgressPeriodMs)
        return;
    m_progressClock.restart();
    setStatusLine(text(id, m_chinese).arg(count));
    if (m_fullScreen)
        setFullCaption(m_statusLine);
}
