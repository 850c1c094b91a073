#pragma once

#include "interval.h"
#include "picture.h"
#include "picturesource.h"
#include "playlistscan.h"
#include "randomsource.h"

#include <QCollator>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The show: which picture is shown, and when the next one comes. It holds
// the playlist, the current picture, the play state, the random order,
// the interval and the one timer, loads pictures through its source, and
// tells by its signals what happened; what is on screen is its listeners'
// business (see Presentation). The core of the state and the steps of the
// show have short names of their own, capitalised (PicList, CurrentIndex,
// Rescan, ShowCurrent, TimerShowTimer, ...).
//
// Everything runs on one thread, which never waits for a picture: the show
// asks its source for one and goes on, and finishes showing it when it
// arrives.
class Slideshow : public QObject
{
    Q_OBJECT

public:
    enum class PlayState { Playing, Paused };

    // The random order's picks start from randomSeed (see RandomSource).
    Slideshow(PictureSource &pictures, std::uint32_t randomSeed, QObject *parent = nullptr);
    ~Slideshow() override;

    // --- Playlist ---------------------------------------------------------
    // Scans directory (which becomes CurDir), and subdirectories if chosen,
    // for a new playlist, and shows its first picture.
    // Plays from startAt when the playlist holds it, else from the first.
    void Rescan(const QString &directory, const QString &startAt = {});
    // Whether the next scan takes in subdirectories.
    void setSubDirs(bool on);
    // Called before each directory a scan reads; tests slow a scan with it.
    using ListingHook = std::function<void(const QString &directory)>;
    void setListingHook(ListingHook hook) { m_listingHook = std::move(hook); }

    // --- Showing ----------------------------------------------------------
    void ShowCurrent();
    // The frame the current picture is shown in, in logical pixels, which
    // pictures are loaded for; empty while it is not known yet.
    void setLoadFrame(QSize frame) { m_loadFrame = frame; }
    // The shown picture (or the lack of one) has been placed: the timer
    // runs from now, unless a picture is awaited. A running timer keeps its
    // period, so that placing again (a resize) does not put the next
    // picture off.
    void placed() { enableTimer(); }

    // --- Playback and navigation -----------------------------------------
    void PlayPause();
    // Plays or pauses as the user chose, and shows the current picture
    // again (its status says which).
    void setPlaying(bool playing);
    void Next();
    void Previous();
    void setRandomOrder(bool on);    // only while the play controls are enabled
    void TimerShowTimer();
    void setInterval(int seconds);   // kept within MinInterval .. MaxInterval
    void StepInterval(int step);     // +1 or -1
    // Until the program is first on screen the timer runs at the default
    // interval; from then on at the chosen one.
    void applyChosenInterval();

    // While something modal is open (About, the Guide) the show does not
    // advance, and the play state the controls show stays as it was.
    // Returns the play state to give back once it has closed.
    bool holdStill();
    void letGo(bool savedPlaying);

    // --- State --------------------------------------------------------------
    int CurrentIndex() const { return m_currentIndex; }
    const QString &LastShown() const { return m_lastShown; }
    const QStringList &DirList() const { return m_dirList; }
    const QString &CurDir() const { return m_curDir; }
    const QStringList &PicList() const { return m_picList; }
    bool Playing() const { return m_playing; }
    // The subdirectories every scan of this show has met: the progress
    // count goes on from one scan to the next.
    int SubDirCount() const { return m_subDirCount; }

    bool subDirs() const { return m_subDirs; }
    bool randomOrder() const { return m_randomOrder; }
    bool playControlsEnabled() const { return m_playControlsEnabled; }
    // The play state as the user (or a scan) last chose it: Playing, except
    // while the show is held still.
    PlayState chosenPlayState() const { return m_chosenPlayState; }
    int interval() const { return m_interval; }
    bool scanning() const { return m_scanning; }
    // A picture was asked for and has not arrived.
    bool awaitingPicture() const { return !m_awaited.isEmpty(); }
    bool timerActive() const { return m_timerShow.isActive(); }
    int timerInterval() const { return m_timerShow.interval(); }

    // A fixed, case-insensitive collator for the user's locale orders the
    // directory list and every directory's pictures.
    const QCollator &collator() const { return m_collator; }

signals:
    // The play state, the chosen play state, the controls' enabled state,
    // random order or subdirectories changed.
    void stateChanged();
    void intervalChanged(int seconds);
    // StepInterval changed the interval (or tried to, at an end of its range).
    void intervalStepped(int seconds);

    // A scan starts or ends, and tells its progress as it goes: count is
    // the directories met by every scan so far, or this scan's pictures.
    void scanningChanged(bool scanning);
    void scanProgress(ScanStage stage, int count, bool last);
    // A scan has ended and its playlist is in place; with any pictures,
    // the first is shown next.
    void scanned();
    // The chosen directory could not be read: the scan ended as one that
    // found nothing.
    void directoryUnreadable(const QString &directory, const QString &reason);

    // ShowCurrent with an empty playlist.
    void nothingToShow();
    // ShowCurrent: the picture at CurrentIndex, at path, is to be shown.
    // Either it is asked for (pictureArrived or loadFailed follows), or it
    // is the one shown already (shown follows at once).
    void showing(const QString &path);
    void pictureArrived(const PicturePtr &picture);
    // The current picture cannot be shown; no picture is shown now.
    void loadFailed();
    // The picture that arrived last is the one to show now.
    void shown();
    // A tick of the timer while paused: no picture comes.
    void tickedPaused();

private:
    ScanResult scan();
    void UpdatePlayControls();
    void arrived(quint64 request, const QString &path, LoadResult loaded);
    void showLoaded(const QString &path);
    void prefetchNext();
    void choosePlaying(bool playing);
    void enableTimer();
    void disableTimer();
    void updateTimerPeriod();

    PictureSource &m_pictures;
    QSize m_loadFrame;
    // The path of the picture asked for and not yet arrived (empty when
    // none is awaited), and the number of that request: a picture that
    // arrives for an older one is dropped, whatever its path.
    QString m_awaited;
    quint64 m_requests = 0;
    QCollator m_collator;
    RandomSource m_random;
    // The next random pick, drawn ahead so that its picture can be loaded
    // ahead; the sequence of picks is the generator's, unchanged.
    std::optional<std::int32_t> m_drawnAhead;
    QTimer m_timerShow;
    bool m_chosenIntervalApplies = false;

    int m_currentIndex = 0;
    QString m_lastShown;
    QStringList m_dirList;
    QString m_curDir;
    QStringList m_picList;
    bool m_playing = false;
    int m_subDirCount = 0;

    bool m_subDirs = false;
    bool m_randomOrder = false;
    bool m_playControlsEnabled = true;
    PlayState m_chosenPlayState = PlayState::Paused;
    int m_interval = DefaultInterval;
    bool m_scanning = false;
    ListingHook m_listingHook;
};
