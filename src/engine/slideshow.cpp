#include "slideshow.h"

#include "commandline.h"
#include "paths.h"
#include "placement.h"

#include <QLocale>
#include <QPointer>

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

Slideshow::Slideshow(PictureSource &pictures, QObject *parent)
    : QObject(parent), m_pictures(pictures), m_collator(QLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_timerShow.setInterval(m_interval * 1000);
    connect(&m_timerShow, &QTimer::timeout, this, &Slideshow::TimerShowTimer);
}

Slideshow::~Slideshow() = default;

// --- Start-up -------------------------------------------------------------

void Slideshow::FormCreate(const QStringList &arguments, const QString &workingDirectory,
                           bool chinese, const QStringList &roots)
{
    m_chinese = chinese;
    ApplyLanguage(m_chinese);

    StartOptions options;
    options.directory = workingDirectory;
    options.interval = m_interval;
    applySwitches(arguments, options, isDirectory);
    m_curDir = options.directory;
    m_fullScreen = options.fullScreen;
    m_randomOrder = options.randomOrder;
    m_subDirs = options.subDirs;
    emit playControlsChanged();
    if (options.interval != m_interval) {
        m_interval = options.interval;
        emit intervalChanged(m_interval);
    }

    m_picList.clear();
    m_dirList.clear();
    m_currentIndex = 0;

    // Seeding keeps duplicates: a start directory of "/" is listed twice
    // until the first history update merges them.
    m_dirItems.clear();
    addDirItem(m_curDir);
    for (const QString &root : roots)
        addDirItem(root);
    emit dirItemsChanged();

    // The chosen interval reaches the timer when the main window is first
    // shown; until then the timer keeps the default.
    m_timerShow.setInterval(DefaultInterval * 1000);
    setDirText(m_curDir);
    m_firstScan = true;
    Rescan();
    m_firstScan = false;

    // The main window is created visible. Shown already by a long scan, it
    // fits the first picture now, as its showing does.
    const bool shownEarly = m_mainVisible;
    setWindows(true, m_fullVisible);
    if (shownEarly)
        FitPicture();
}

void Slideshow::mainWindowFirstShown()
{
    m_timerShow.setInterval(m_interval * 1000);
    m_windowsUp = true;
}

void Slideshow::Timer1Timer()
{
    m_windowsUp = true;
    if (m_fullScreen)
        setWindows(false, true);
    else
        setWindows(true, false);
    // The window of the mode has its frame now.
    if (m_fullScreen)
        prepareFor(m_fullPicture, m_fullPictureRect);
    else
        prepareFor(m_mainPicture, m_mainPictureRect);
}

// --- Showing ----------------------------------------------------------------

void Slideshow::ShowCurrent()
{
    if (m_picList.isEmpty()) {
        setFullPicture(nullptr);
        setFullCaption(QString());
        setMainMessage(text(TextId::NoImagesToShow, m_chinese));
        setFullMessage(m_mainMessage);
        setMainPicture(nullptr);
        return;
    }

    disableTimer();
    // Every path that changes the playlist resets the index; this only keeps
    // a stray index from ever reaching outside it.
    m_currentIndex = std::clamp(m_currentIndex, 0, int(m_picList.size()) - 1);
    const QString path = m_picList[m_currentIndex];

    setStatusLine(text(m_playing ? TextId::StatusPlaying : TextId::StatusPaused, m_chinese) + path
                  + QStringLiteral(" (%1/%2)").arg(m_currentIndex + 1).arg(m_picList.size()));
    setFullCaption(m_statusLine);

    if (path != m_lastShown) {
        // The load is asked for, and the steps after it run when the picture
        // or its failure arrives; meanwhile the windows show what they
        // showed, and the timer stays off.
        m_awaited = path;
        const quint64 request = ++m_requests;
        m_pictures.request(path, currentFrame(),
                           [show = QPointer<Slideshow>(this), request](const QString &loaded, LoadResult result) {
                               if (show)
                                   show->pictureArrived(request, loaded, std::move(result));
                           });
        return;
    }
    // Back at the picture on screen: what was asked for is no longer wanted.
    if (!m_awaited.isEmpty()) {
        m_awaited.clear();
        m_pictures.withdraw();
    }
    showLoaded(path);
}

// The rest of ShowCurrent, once the picture it asked for arrives.
void Slideshow::pictureArrived(quint64 request, const QString &path, LoadResult loaded)
{
    // The show has moved on since (another picture, a rescan): nobody
    // wants this one.
    if (m_awaited.isEmpty() || request != m_requests)
        return;
    m_awaited.clear();
    if (!loaded.ok()) {
        setMainPicture(nullptr);
        setFullPicture(nullptr);
        setMainMessage(text(TextId::BadImageFile, m_chinese));
        setFullMessage(m_mainMessage);
        // The panel no longer holds the previous picture, so going back
        // to it must read it again.
        m_lastShown.clear();
        enableTimer();
        prefetchNext();
        return;
    }
    setMainPicture(std::move(loaded.picture));
    showLoaded(path);
}

void Slideshow::showLoaded(const QString &path)
{
    setMainMessage(QString());
    setFullMessage(QString());
    if (m_fullScreen) {
        setWindows(false, true);
        ShowPicture();
    } else {
        FitPicture();
    }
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
        m_pictures.prefetch(m_picList[next], currentFrame());
}

// Where a picture goes in a frame; no picture takes no room.
QRect Slideshow::place(const PicturePtr &picture, QSize frame) const
{
    return placePicture(picture ? picture->naturalSize() : QSize(0, 0), frame);
}

// The picture of the window on screen is made ready for its place on a
// worker; meanwhile the window scales what the picture has.
void Slideshow::prepareFor(const PicturePtr &picture, const QRect &place)
{
    if (!picture || place.isEmpty() || !m_windowsUp)
        return;
    m_pictures.prepare(picture, place.size(), [show = QPointer<Slideshow>(this), picture] {
        if (show)
            show->pictureReady(picture);
    });
}

void Slideshow::pictureReady(const PicturePtr &picture)
{
    if (picture == m_mainPicture)
        emit mainPictureChanged();
    if (picture == m_fullPicture)
        emit fullPictureChanged();
}

void Slideshow::FitPicture()
{
    const QRect place = this->place(m_mainPicture, m_mainFrame);
    if (place != m_mainPictureRect) {
        m_mainPictureRect = place;
        emit mainPictureChanged();
    }
    if (!m_fullScreen)
        prepareFor(m_mainPicture, m_mainPictureRect);
    // Placing a picture ends ShowCurrent, which stopped the timer while it
    // loaded: the next picture comes one full interval after this one. A
    // timer already running keeps its period, so resizing the window does
    // not put the next picture off.
    enableTimer();
}

// The full-screen window takes a copy of the main picture and places it on
// the whole screen.
void Slideshow::ShowPicture()
{
    m_fullPicture = m_mainPicture;
    m_fullPictureRect = place(m_fullPicture, m_fullFrame);
    emit fullPictureChanged();
    prepareFor(m_fullPicture, m_fullPictureRect);
    // As in FitPicture.
    enableTimer();
}

void Slideshow::setMainFrameSize(QSize size)
{
    m_mainFrame = size;
    FitPicture();
}

void Slideshow::setFullFrameSize(QSize size)
{
    if (size == m_fullFrame)
        return;
    m_fullFrame = size;
    m_fullPictureRect = place(m_fullPicture, m_fullFrame);
    emit fullPictureChanged();
    if (m_fullScreen)
        prepareFor(m_fullPicture, m_fullPictureRect);
}

// --- Playback and navigation -------------------------------------------------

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
    m_shownPlayState = m_playing ? PlayState::Playing : PlayState::Paused;
    emit playControlsChanged();
}

void Slideshow::PlayPause()
{
    if (!m_playControlsEnabled)
        return;
    setPlaying(!m_playing);
    ShowCurrent();
}

void Slideshow::Next()
{
    if (!m_playControlsEnabled || m_picList.isEmpty())
        return;
    m_currentIndex = indexAfter(m_currentIndex, int(m_picList.size()));
    setPlaying(false);
    ShowCurrent();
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
    ShowCurrent();
}

void Slideshow::setRandomOrder(bool on)
{
    if (m_playControlsEnabled && change(m_randomOrder, on))
        emit playControlsChanged();
}

void Slideshow::TimerShowTimer()
{
    if (!m_playing) {
        setFullCaption(m_statusLine);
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
    // A new interval starts a new period at once (a running timer restarts).
    m_timerShow.setInterval(m_interval * 1000);
}

void Slideshow::StepInterval(int step)
{
    setInterval(m_interval + step);
    setFullCaption(text(TextId::SettingInterval, m_chinese).arg(m_interval));
}

// --- Subdirectories ----------------------------------------------------------

void Slideshow::setSubDirs(bool on)
{
    if (!subDirsSwitchable())
        return;
    if (change(m_subDirs, on))
        emit playControlsChanged();
    Rescan();
}

// --- Window and full screen ---------------------------------------------------

void Slideshow::setFullScreen(bool on)
{
    setFullScreenMode(on);
    // The hidden full-screen window lets its picture go: entering again
    // hands it the current picture (ShowCurrent), and meanwhile it holds no
    // pixels for nothing.
    if (!on)
        setFullPicture(nullptr);
    setWindows(!on, on);
    // A scan under way has no playlist yet: its end shows the first
    // picture in the window of the mode.
    if (!m_scanning)
        ShowCurrent();
}

void Slideshow::leaveFullScreen()
{
    if (m_fullScreen)
        setFullScreen(false);
}

// --- Dialogs ----------------------------------------------------------------

bool Slideshow::pauseForDialog()
{
    const bool saved = m_playing;
    m_playing = false;
    emit playControlsChanged();
    return saved;
}

void Slideshow::resumeAfterDialog(bool savedPlaying)
{
    m_playing = savedPlaying;
    emit playControlsChanged();
}

// --- Languages --------------------------------------------------------------

void Slideshow::ApplyLanguage(bool chinese)
{
    emit languageChanged(chinese);
    setStatusLine(text(TextId::WelcomeLine, chinese));
    // A message on the panel is rewritten in the new language as the
    // no-pictures message, whichever it was: the show keeps no record of
    // which message it wrote, and a bad file's message comes back with the
    // next picture that fails to load.
    if (!m_mainMessage.isEmpty()) {
        setMainMessage(text(TextId::NoImagesAfterScan, chinese));
        setFullMessage(m_mainMessage);
    }
}

void Slideshow::switchLanguage()
{
    m_chinese = !m_chinese;
    ApplyLanguage(m_chinese);
}

// --- State helpers ----------------------------------------------------------

// Enabling a running timer leaves its period alone. While a picture is
// awaited the timer stays off, whatever places or resizes meanwhile: the
// next advance comes one full interval after the picture appeared.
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

void Slideshow::setPlaying(bool playing)
{
    m_playing = playing;
    m_shownPlayState = playing ? PlayState::Playing : PlayState::Paused;
    emit playControlsChanged();
}

void Slideshow::setStatusLine(const QString &text)
{
    m_statusLine = text;
    emit statusLineChanged(m_statusLine);
}

void Slideshow::setMainMessage(const QString &text)
{
    if (change(m_mainMessage, text))
        emit mainMessageChanged(m_mainMessage);
}

void Slideshow::setFullMessage(const QString &text)
{
    if (change(m_fullMessage, text))
        emit fullMessageChanged(m_fullMessage);
}

void Slideshow::setFullCaption(const QString &text)
{
    m_fullCaption = text;
    emit fullCaptionChanged(m_fullCaption);
}

void Slideshow::setMainPicture(PicturePtr picture)
{
    m_mainPicture = std::move(picture);
    if (!m_mainPicture)
        m_mainPictureRect = place(nullptr, m_mainFrame);
    emit mainPictureChanged();
}

void Slideshow::setFullPicture(PicturePtr picture)
{
    m_fullPicture = std::move(picture);
    if (!m_fullPicture)
        m_fullPictureRect = place(nullptr, m_fullFrame);
    emit fullPictureChanged();
}

void Slideshow::setWindows(bool mainVisible, bool fullVisible)
{
    if (mainVisible == m_mainVisible && fullVisible == m_fullVisible)
        return;
    m_mainVisible = mainVisible;
    m_fullVisible = fullVisible;
    emit windowsChanged();
}

void Slideshow::setFullScreenMode(bool on)
{
    if (change(m_fullScreen, on))
        emit playControlsChanged();
}
