#include "presentation.h"

#include "commandline.h"
#include "paths.h"
#include "placement.h"
#include "slideshow.h"
#include "texts.h"

#include <QPointer>

namespace {

// Building and showing the progress text for every file would cost as much
// as the scan itself; it is shown when it can be seen.
constexpr qint64 ProgressPeriodMs = 50;

} // namespace

Presentation::Presentation(Slideshow &show, PictureSource &pictures, QObject *parent)
    : QObject(parent), m_show(show), m_pictures(pictures), m_animation(pictures), m_history(show.collator())
{
    connect(&m_animation, &AnimationPlayer::frameShown, this, &Presentation::pictureReady);
    connect(&m_show, &Slideshow::showing, this, &Presentation::writeShowingLine);
    connect(&m_show, &Slideshow::nothingToShow, this, &Presentation::showNothing);
    connect(&m_show, &Slideshow::pictureArrived, this, &Presentation::setMainPicture);
    connect(&m_show, &Slideshow::loadFailed, this, &Presentation::showBadFile);
    connect(&m_show, &Slideshow::shown, this, &Presentation::placeShown);
    connect(&m_show, &Slideshow::tickedPaused, this, [this] { setFullLine(m_statusLine); });
    connect(&m_show, &Slideshow::intervalStepped, this,
            [this](int seconds) { setFullLine(text(TextId::SettingInterval, m_chinese).arg(seconds)); });
    connect(&m_show, &Slideshow::scanningChanged, this, &Presentation::timeScan);
    connect(&m_show, &Slideshow::scanProgress, this, &Presentation::reportProgress);
    connect(&m_show, &Slideshow::scanned, this, &Presentation::showScanResult);
    connect(&m_show, &Slideshow::directoryUnreadable, this, &Presentation::reportUnreadable);
}

Presentation::~Presentation() = default;

// --- Start-up ---------------------------------------------------------------------

void Presentation::start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                         const QStringList &roots)
{
    m_chinese = chinese;
    ApplyLanguage(m_chinese);

    StartOptions options;
    options.directory = workingDirectory;
    options.interval = m_show.interval();
    applySwitches(arguments, options, isDirectory, isPictureFile);
    setFullScreenMode(options.fullScreen);
    m_show.setRandomOrder(options.randomOrder);
    m_show.setSubDirs(options.subDirs);
    m_show.setInterval(options.interval);

    m_history.seed(options.directory, roots);
    emit dirItemsChanged();
    setDirText(options.directory);
    m_firstScan = true;
    m_show.Rescan(m_dirText, options.startPicture);
    m_firstScan = false;

    // The main view is on screen from now on. Shown already by a long
    // scan, it fits the first picture now, as its showing does.
    const bool shownEarly = m_mainVisible;
    setViews(true, m_fullVisible);
    if (shownEarly)
        FitPicture();
}

void Presentation::firstShown()
{
    m_show.applyChosenInterval();
    m_viewsUp = true;
    updateLoadFrame();
    updateAnimation();
}

void Presentation::settle()
{
    m_viewsUp = true;
    updateLoadFrame();
    setViews(!m_fullScreen, m_fullScreen);
    updateAnimation();
    // The view of the mode has its frame now.
    if (m_fullScreen)
        prepareFor(m_full.picture, m_full.place);
    else
        prepareFor(m_main.picture, m_main.place);
}

// --- What the show tells --------------------------------------------------------------

void Presentation::writeShowingLine(const QString &path)
{
    setStatusLine(text(m_show.Playing() ? TextId::StatusPlaying : TextId::StatusPaused, m_chinese) + path
                  + QStringLiteral(" (%1/%2)").arg(m_show.CurrentIndex() + 1).arg(m_show.PicList().size()));
    setFullLine(m_statusLine);
}

void Presentation::showNothing()
{
    setFullPicture(nullptr);
    setFullLine(QString());
    setMessages(text(TextId::NoImagesToShow, m_chinese));
    setMainPicture(nullptr);
}

void Presentation::showBadFile()
{
    setMainPicture(nullptr);
    setFullPicture(nullptr);
    setMessages(text(TextId::BadImageFile, m_chinese));
}

void Presentation::placeShown()
{
    setMessages(QString());
    if (m_fullScreen) {
        setViews(false, true);
        ShowPicture();
    } else {
        FitPicture();
    }
}

void Presentation::timeScan(bool scanning)
{
    if (scanning) {
        m_progressClock.start();
        m_scanClock.start();
    }
}

void Presentation::reportProgress(ScanStage stage, int count, bool last)
{
    bool force = last;
    // No view is on screen until the first scan ends: one that runs long
    // shows the start mode's view, so that the user sees it working.
    if (m_firstScan && !m_mainVisible && !m_fullVisible && m_scanClock.elapsed() >= StartViewDelayMs) {
        setViews(!m_fullScreen, m_fullScreen);
        force = true;
    }
    if (!force && m_progressClock.elapsed() < ProgressPeriodMs)
        return;
    m_progressClock.restart();
    const TextId id = stage == ScanStage::Directories ? TextId::ReadingDirectories : TextId::ReadingFiles;
    setStatusLine(text(id, m_chinese).arg(count));
    if (m_fullScreen)
        setFullLine(m_statusLine);
}

void Presentation::showScanResult()
{
    if (!m_show.PicList().isEmpty()) {
        setMessages(QString());
        if (m_fullScreen)
            setViews(false, true);
        return;
    }
    setMainPicture(nullptr);
    setMessages(text(TextId::NoImagesAfterScan, m_chinese));
    setFullLine(QString());
    setStatusLine(text(TextId::WelcomeLine, m_chinese));
}

// A directory that cannot be read ends like one without pictures, and the
// user is told why.
void Presentation::reportUnreadable(const QString &directory, const QString &reason)
{
    emit errorReported(text(TextId::CannotReadDirectory, m_chinese).arg(directory, reason));
}

// --- Placement ----------------------------------------------------------------------

// No picture takes no room.
bool Presentation::PlacedPicture::set(PicturePtr newPicture)
{
    const QRect newPlace = placePicture(newPicture ? newPicture->naturalSize() : QSize(0, 0), frame);
    if (newPicture == picture && newPlace == place)
        return false;
    picture = std::move(newPicture);
    place = newPlace;
    return true;
}

void Presentation::FitPicture()
{
    setMainPicture(m_main.picture);
    if (!m_fullScreen)
        prepareFor(m_main.picture, m_main.place);
    m_show.placed();
}

// The full-screen view takes the main view's picture and places it on the
// whole screen.
void Presentation::ShowPicture()
{
    setFullPicture(m_main.picture);
    prepareFor(m_full.picture, m_full.place);
    m_show.placed();
}

void Presentation::setMainFrameSize(QSize size)
{
    m_main.frame = size;
    updateLoadFrame();
    FitPicture();
}

void Presentation::setFullFrameSize(QSize size)
{
    if (size == m_full.frame)
        return;
    m_full.frame = size;
    updateLoadFrame();
    setFullPicture(m_full.picture);
    if (m_fullScreen)
        prepareFor(m_full.picture, m_full.place);
}

// The picture of the view on screen is made ready for its place on a
// worker; meanwhile the view scales what the picture has.
void Presentation::prepareFor(const PicturePtr &picture, const QRect &place)
{
    if (!picture || place.isEmpty() || !m_viewsUp)
        return;
    m_pictures.prepare(picture, place.size(), [presentation = QPointer<Presentation>(this), picture] {
        if (presentation)
            presentation->pictureReady(picture);
    });
}

void Presentation::pictureReady(const PicturePtr &picture)
{
    if (picture == m_main.picture)
        emit mainPictureChanged();
    if (picture == m_full.picture)
        emit fullPictureChanged();
}

// Pictures are loaded for the frame of the mode's view, once it is final.
void Presentation::updateLoadFrame()
{
    m_show.setLoadFrame(!m_viewsUp ? QSize() : m_fullScreen ? m_full.frame : m_main.frame);
}

// --- Modes ----------------------------------------------------------------------------

void Presentation::setFullScreen(bool on)
{
    setFullScreenMode(on);
    // The hidden full-screen view lets its picture go: entering again hands
    // it the current picture (ShowCurrent), and meanwhile it holds no pixels
    // for nothing.
    if (!on)
        setFullPicture(nullptr);
    setViews(!on, on);
    // A scan under way has no playlist yet: its end shows the first picture
    // in the view of the mode.
    if (!m_show.scanning())
        m_show.ShowCurrent();
}

void Presentation::leaveFullScreen()
{
    if (m_fullScreen)
        setFullScreen(false);
}

void Presentation::setSubDirs(bool on)
{
    if (!subDirsSwitchable())
        return;
    m_show.setSubDirs(on);
    rescan();
}

bool Presentation::holdsScreenSaver() const
{
    return m_show.Playing() && m_fullVisible;
}

// --- The directory being typed, and the history ------------------------------------------

void Presentation::setDirText(const QString &text)
{
    if (m_dirText == text)
        return;
    m_dirText = text;
    emit dirTextChanged(m_dirText);
}

// Every scan reads the directory as typed, also one that switches
// subdirectories while a typed directory has not been taken.
void Presentation::rescan()
{
    m_show.Rescan(m_dirText);
}

// The directory taken joins the history, and is scanned.
void Presentation::historyUpdate()
{
    m_history.take(m_dirText);
    emit dirItemsChanged();
    rescan();
}

bool Presentation::takeDirText()
{
    // Typed, "~" names a home directory as in a shell; the box and the
    // history hold the path it stands for.
    setDirText(expandHome(m_dirText));
    if (isDirectory(m_dirText)) {
        historyUpdate();
        return true;
    }
    setDirText(m_show.CurDir());
    return false;
}

void Presentation::pickDirectory(const QString &entry)
{
    setDirText(entry);
    rescan();
}

void Presentation::chooseDirectory(const QString &path)
{
    setDirText(path);
    if (isDirectory(path))
        historyUpdate();
    else
        setDirText(m_show.CurDir());
}

// --- Language ---------------------------------------------------------------------------

void Presentation::ApplyLanguage(bool chinese)
{
    emit languageChanged(chinese);
    setStatusLine(text(TextId::WelcomeLine, chinese));
    // A message is rewritten in the new language as the no-pictures
    // message, whichever it was: the show keeps no record of which message
    // was written, and a bad file's message comes back with the next
    // picture that fails to load.
    if (!m_mainMessage.isEmpty())
        setMessages(text(TextId::NoImagesAfterScan, chinese));
}

void Presentation::switchLanguage()
{
    m_chinese = !m_chinese;
    ApplyLanguage(m_chinese);
}

// --- State helpers --------------------------------------------------------------------------

void Presentation::setStatusLine(const QString &text)
{
    m_statusLine = text;
    emit statusLineChanged(m_statusLine);
}

// The two views always carry the same message.
void Presentation::setMessages(const QString &text)
{
    if (m_mainMessage != text) {
        m_mainMessage = text;
        emit mainMessageChanged(m_mainMessage);
    }
    if (m_fullMessage != text) {
        m_fullMessage = text;
        emit fullMessageChanged(m_fullMessage);
    }
}

void Presentation::setFullLine(const QString &text)
{
    m_fullLine = text;
    emit fullLineChanged(m_fullLine);
}

// A picture is set with its place in the view's frame, and the view is told
// once, if either changed.
void Presentation::setMainPicture(PicturePtr picture)
{
    if (m_main.set(std::move(picture)))
        emit mainPictureChanged();
    updateAnimation();
}

void Presentation::setFullPicture(PicturePtr picture)
{
    if (m_full.set(std::move(picture)))
        emit fullPictureChanged();
    updateAnimation();
}

// The picture of the view on screen plays, once the views have their
// frames.
void Presentation::updateAnimation()
{
    const PlacedPicture &onScreen = m_fullVisible ? m_full : m_main;
    if (!m_viewsUp || (!m_mainVisible && !m_fullVisible))
        m_animation.play(nullptr, {});
    else
        m_animation.play(onScreen.picture, onScreen.place.size());
}

void Presentation::setViews(bool mainVisible, bool fullVisible)
{
    if (mainVisible == m_mainVisible && fullVisible == m_fullVisible)
        return;
    m_mainVisible = mainVisible;
    m_fullVisible = fullVisible;
    emit viewsChanged();
    updateAnimation();
}

void Presentation::setFullScreenMode(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    updateLoadFrame();
    emit fullScreenChanged(on);
}
