// Rescanning: the playlist scan, its progress on screen, and the show that
// follows it.

#include "slideshow.h"

#include "playlistscan.h"
#include "waitcursor.h"

namespace {

// Building and showing the progress text for every file would cost as much
// as the scan itself; it is shown when it can be seen.
constexpr qint64 ProgressPeriodMs = 50;

} // namespace

void Slideshow::Rescan()
{
    m_lastShown.clear();
    m_curDir = m_dirText;
    // A scan in progress has no playlist.
    m_dirList.clear();
    m_picList.clear();
    m_scanning = true;
    // Files may have changed since anything was loaded ahead, and nothing
    // asked for before is wanted any more.
    m_awaited.clear();
    m_pictures.forget();
    m_progressClock.start();
    m_scanClock.start();

    ScanResult found;
    {
        WaitCursor wait;
        ScanObserver observer;
        observer.listing = m_listingHook;
        observer.progress = [this](ScanStage stage, int count, bool last) {
            if (stage == ScanStage::Directories)
                reportProgress(TextId::ReadingDirectories, m_subDirCount + count, last);
            else
                reportProgress(TextId::ReadingFiles, count, last);
        };
        found = scanPlaylist(m_curDir, m_subDirs, m_collator, observer);
    }
    m_scanning = false;
    m_dirList = std::move(found.dirList);
    m_picList = std::move(found.picList);
    m_subDirCount += found.subDirCount;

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
    if (!found.error.isEmpty())
        emit errorReported(text(TextId::CannotReadDirectory, m_chinese).arg(m_curDir, found.error));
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
