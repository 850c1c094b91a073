#include "slideshow.h"

#include <QLocale>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace {

// The picture after index, the first after the last; in random order, the
// one after the random pick.
int indexAfter(int index, int entries, std::optional<std::int32_t> pick = std::nullopt)
{
    if (entries <= 0)
        return 0;
    if (pick)
        index = *pick % entries;
    return index + 1 >= entries ? 0 : index + 1;
}

} // namespace

Slideshow::Slideshow(PictureSource &pictures, std::uint32_t randomSeed, QObject *parent)
    : QObject(parent), m_pictures(pictures), m_collator(QLocale()), m_random(randomSeed)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    updateTimerPeriod();
    connect(&m_timerShow, &QTimer::timeout, this, &Slideshow::TimerShowTimer);
}

Slideshow::~Slideshow() = default;

// --- Playlist -----------------------------------------------------------------

void Slideshow::Rescan(const QString &directory, const QString &startAt)
{
    m_lastShown.clear();
    m_curDir = directory;
    // A scan in progress has no playlist.
    m_dirList.clear();
    m_picList.clear();
    // Files may have changed since anything was loaded ahead, and nothing
    // asked for before is wanted any more.
    m_awaited.clear();
    m_pictures.forget();

    ScanResult found = scan();
    m_dirList = std::move(found.dirList);
    m_picList = std::move(found.picList);
    m_subDirCount += found.subDirCount;
    m_currentIndex = startAt.isEmpty() ? 0 : qMax(0, int(m_picList.indexOf(startAt)));
    // Plays from the first picture, or pauses with the controls disabled.
    UpdatePlayControls();
    emit scanned();
    if (!m_picList.isEmpty())
        ShowCurrent();
    if (!found.error.isEmpty())
        emit directoryUnreadable(m_curDir, found.error);
}

ScanResult Slideshow::scan()
{
    // While the scan runs there is nothing to play: no tick advances, the
    // play controls are disabled, and the Play button shows the state a
    // scan that finds pictures ends in.
    disableTimer();
    m_playControlsEnabled = false;
    m_chosenPlayState = PlayState::Playing;
    emit stateChanged();
    m_scanning = true;
    emit scanningChanged(true);
    // Also when the scan throws: whoever shows it busy is told it ended.
    const auto ended = qScopeGuard([this] {
        m_scanning = false;
        emit scanningChanged(false);
    });
    ScanObserver observer;
    observer.listing = m_listingHook;
    observer.progress = [this](ScanStage stage, int count, bool last) {
        emit scanProgress(stage, stage == ScanStage::Directories ? m_subDirCount + count : count, last);
    };
    return scanPlaylist(m_curDir, m_subDirs, m_collator, observer);
}

void Slideshow::setSubDirs(bool on)
{
    if (std::exchange(m_subDirs, on) != on)
        emit stateChanged();
}

// --- Showing ------------------------------------------------------------------

void Slideshow::ShowCurrent()
{
    if (m_picList.isEmpty()) {
        emit nothingToShow();
        return;
    }

    disableTimer();
    // Every path that changes the playlist resets the index; this only keeps
    // a stray index from ever reaching outside it.
    m_currentIndex = std::clamp(m_currentIndex, 0, int(m_picList.size()) - 1);
    const QString path = m_picList[m_currentIndex];
    emit showing(path);

    if (path != m_lastShown) {
        // The load is asked for, and the steps after it run when the picture
        // or its failure arrives; meanwhile what was shown stays, and the
        // timer stays off.
        m_awaited = path;
        const quint64 request = ++m_requests;
        m_pictures.request(path, m_loadFrame,
                           [show = QPointer<Slideshow>(this), request](const QString &loaded, LoadResult result) {
                               if (show)
                                   show->arrived(request, loaded, std::move(result));
                           });
        return;
    }
    // Back at the picture shown: what was asked for is no longer wanted.
    if (!m_awaited.isEmpty()) {
        m_awaited.clear();
        m_pictures.withdraw();
    }
    showLoaded(path);
}

// The rest of ShowCurrent, once the picture it asked for arrives.
void Slideshow::arrived(quint64 request, const QString &path, LoadResult loaded)
{
    // The show has moved on since (another picture, a rescan): nobody
    // wants this one.
    if (m_awaited.isEmpty() || request != m_requests)
        return;
    m_awaited.clear();
    if (!loaded.ok()) {
        emit loadFailed();
        // No picture is shown now, so going back to the previous one must
        // read it again.
        m_lastShown.clear();
        enableTimer();
        prefetchNext();
        return;
    }
    emit pictureArrived(loaded.picture);
    showLoaded(path);
}

void Slideshow::showLoaded(const QString &path)
{
    emit shown();
    m_lastShown = path;
    // The timer was stopped when the picture was asked for, so the next
    // picture comes one full interval after this one appeared.
    enableTimer();
    prefetchNext();
}

// The picture the next tick will show is loaded while this one is on
// screen: the one after in order, or after the next random pick.
void Slideshow::prefetchNext()
{
    if (m_picList.isEmpty())
        return;
    if (m_randomOrder && m_playing && !m_drawnAhead)
        m_drawnAhead = m_random.next();
    const int next = indexAfter(m_currentIndex, int(m_picList.size()),
                                m_randomOrder && m_playing ? m_drawnAhead : std::nullopt);
    if (m_picList[next] != m_lastShown)
        m_pictures.prefetch(m_picList[next], m_loadFrame);
}

// --- Playback and navigation ------------------------------------------------------

// After every scan: play from the first picture, or pause with the
// controls disabled (and random order off) when there is none.
void Slideshow::UpdatePlayControls()
{
    const bool any = !m_picList.isEmpty();
    m_playing = any;
    if (any)
        enableTimer();
    else
        disableTimer();
    m_playControlsEnabled = any;
    if (!any)
        m_randomOrder = false;
    m_chosenPlayState = m_playing ? PlayState::Playing : PlayState::Paused;
    emit stateChanged();
}

void Slideshow::PlayPause()
{
    if (m_playControlsEnabled)
        setPlaying(!m_playing);
}

void Slideshow::setPlaying(bool playing)
{
    choosePlaying(playing);
    ShowCurrent();
}

void Slideshow::Next()
{
    if (!m_playControlsEnabled || m_picList.isEmpty())
        return;
    m_currentIndex = indexAfter(m_currentIndex, int(m_picList.size()));
    setPlaying(false);
}

void Slideshow::Previous()
{
    if (!m_playControlsEnabled || m_picList.isEmpty())
        return;
    if (m_currentIndex > 0)
        --m_currentIndex;
    else
        m_currentIndex = int(m_picList.size()) - 1;
    setPlaying(false);
}

void Slideshow::setRandomOrder(bool on)
{
    if (m_playControlsEnabled && std::exchange(m_randomOrder, on) != on)
        emit stateChanged();
}

void Slideshow::TimerShowTimer()
{
    if (!m_playing) {
        emit tickedPaused();
        return;
    }
    std::optional<std::int32_t> pick;
    if (m_randomOrder)
        pick = m_drawnAhead ? *std::exchange(m_drawnAhead, std::nullopt) : m_random.next();
    m_currentIndex = indexAfter(m_currentIndex, int(m_picList.size()), pick);
    ShowCurrent();
}

void Slideshow::setInterval(int seconds)
{
    seconds = clampInterval(seconds);
    if (seconds == m_interval)
        return;
    m_interval = seconds;
    emit intervalChanged(m_interval);
    updateTimerPeriod();
}

void Slideshow::StepInterval(int step)
{
    setInterval(m_interval + step);
    emit intervalStepped(m_interval);
}

void Slideshow::applyChosenInterval()
{
    m_chosenIntervalApplies = true;
    updateTimerPeriod();
}

bool Slideshow::holdStill()
{
    const bool saved = m_playing;
    m_playing = false;
    emit stateChanged();
    return saved;
}

void Slideshow::letGo(bool savedPlaying)
{
    m_playing = savedPlaying;
    emit stateChanged();
}

// --- The timer --------------------------------------------------------------------

// The one writer of the timer's period: the chosen interval once it
// applies, the default before. Writing it restarts a running timer, so a
// new interval starts a new period at once.
void Slideshow::updateTimerPeriod()
{
    m_timerShow.setInterval((m_chosenIntervalApplies ? m_interval : DefaultInterval) * 1000);
}

// Enabling a running timer leaves its period alone. While a picture is
// awaited the timer stays off, whatever is placed meanwhile: the next
// advance comes one full interval after the picture appeared.
void Slideshow::enableTimer()
{
    if (!m_awaited.isEmpty())
        return;
    if (!m_timerShow.isActive())
        m_timerShow.start();
}

void Slideshow::disableTimer()
{
    m_timerShow.stop();
}

void Slideshow::choosePlaying(bool playing)
{
    m_playing = playing;
    m_chosenPlayState = playing ? PlayState::Playing : PlayState::Paused;
    emit stateChanged();
}
