#pragma once

#include "interval.h"
#include "picture.h"
#include "picturesource.h"
#include "randomsource.h"
#include "texts.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The slideshow: its state and every rule that changes it, without a window.
// The windows show this state (they listen to the signals) and turn clicks
// and keys into calls of the operations below, named by what they do. The
// core of the state and the steps of the show have short names of their
// own, capitalised (PicList, CurrentIndex, Rescan, ShowCurrent,
// TimerShowTimer, ...).
//
// Everything runs on the window's thread, which never waits for a picture:
// the show asks its source for one and goes on, and finishes showing it
// when it arrives.
class Slideshow : public QObject
{
    Q_OBJECT

public:
    // What the play controls show.
    enum class PlayState { Playing, Paused };

    explicit Slideshow(PictureSource &pictures, QObject *parent = nullptr);
    ~Slideshow() override;

    // --- Start-up ---------------------------------------------------------
    // The start-up sequence: language, switches, directory box, interval and
    // the first scan. roots are the file-system roots offered in the
    // directory box after the start directory.
    void FormCreate(const QStringList &arguments, const QString &workingDirectory, bool chinese,
                    const QStringList &roots);
    // The main window's first showing rewrites the interval box, which sets
    // the timer to the chosen interval and restarts its period.
    void mainWindowFirstShown();
    // The one-shot start-up timer: leaves exactly the window of the mode visible.
    void Timer1Timer();

    // --- Playlist ---------------------------------------------------------
    void Rescan();
    // A first scan that has run this long shows the start mode's window,
    // with the scan's progress, before it ends.
    static constexpr int StartWindowDelayMs = 500;
    // Called before each directory a scan reads; tests slow a scan with it.
    using ListingHook = std::function<void(const QString &directory)>;
    void setListingHook(ListingHook hook) { m_listingHook = std::move(hook); }

    // --- Showing and placement -------------------------------------------
    void ShowCurrent();
    void FitPicture();
    void setMainFrameSize(QSize size); // the picture panel's outer size; refits
    void setFullFrameSize(QSize size); // the full-screen window's outer size

    // --- Playback and navigation -----------------------------------------
    void UpdatePlayControls();
    void PlayPause();
    void Next();
    void Previous();
    void setRandomOrder(bool on);    // only while the play controls are enabled
    void TimerShowTimer();
    void setInterval(int seconds);   // kept within MinInterval .. MaxInterval
    void StepInterval(int step);     // +1 or -1, with the message on the full-screen captions

    // --- Subdirectories ---------------------------------------------------
    // Includes subdirectories or not, and rescans; not while the full-screen
    // window is on screen (see subDirsSwitchable).
    void setSubDirs(bool on);

    // --- Window and full screen ------------------------------------------
    void setFullScreen(bool on);
    void leaveFullScreen();          // Escape, and a close request to the full-screen window

    // --- Directory box and folder dialog ----------------------------------
    void setDirText(const QString &text); // the box's text as the user edits it
    // Takes the typed directory: an existing one joins the history and is
    // scanned; anything else puts CurDir back. Returns whether it was taken.
    bool takeDirText();
    // A history entry picked from the list: scanned at once, unchecked.
    void pickDirectory(const QString &entry);
    // Before the folder dialog opens: pauses, and returns the play state to
    // give back if the dialog is cancelled.
    bool folderDialogOpening();
    void folderChosen(const QString &path);
    void folderDialogCancelled(bool wasPlaying);

    // --- Dialogs ----------------------------------------------------------
    // While the About or Guide dialog is open the show does not advance; the
    // play state the controls show and the status line stay as they are.
    // Returns the play state to give back when the dialog closes.
    bool pauseForDialog();
    void resumeAfterDialog(bool savedPlaying);

    // --- Languages --------------------------------------------------------
    void ApplyLanguage(bool chinese);
    void switchLanguage();           // English to Chinese and back

    // --- State, read by the windows and the tests -------------------------
    int CurrentIndex() const { return m_currentIndex; }
    const QString &LastShown() const { return m_lastShown; }
    const QStringList &DirList() const { return m_dirList; }
    const QString &CurDir() const { return m_curDir; }
    const QStringList &PicList() const { return m_picList; }
    bool Chinese() const { return m_chinese; }
    bool Playing() const { return m_playing; }
    // The subdirectories every scan of this show has met: the progress
    // text goes on counting from one scan to the next.
    int SubDirCount() const { return m_subDirCount; }

    bool subDirs() const { return m_subDirs; }
    bool randomOrder() const { return m_randomOrder; }
    bool fullScreen() const { return m_fullScreen; }
    bool playControlsEnabled() const { return m_playControlsEnabled; }
    // The play state the controls show: the show's own, except while a
    // dialog holds the show still and the controls keep what they showed.
    PlayState shownPlayState() const { return m_shownPlayState; }
    int interval() const { return m_interval; }
    const QString &dirText() const { return m_dirText; }
    const QStringList &dirItems() const { return m_dirItems; }
    const QString &statusLine() const { return m_statusLine; }
    const QString &mainMessage() const { return m_mainMessage; }
    const QString &fullMessage() const { return m_fullMessage; }
    const QString &fullCaption() const { return m_fullCaption; }
    const PicturePtr &mainPicture() const { return m_mainPicture; }
    QRect mainPictureRect() const { return m_mainPictureRect; }
    const PicturePtr &fullPicture() const { return m_fullPicture; }
    QRect fullPictureRect() const { return m_fullPictureRect; }
    bool mainVisible() const { return m_mainVisible; }
    bool fullVisible() const { return m_fullVisible; }
    bool scanning() const { return m_scanning; }
    // A picture was asked for and has not arrived: the windows still show
    // what they showed before.
    bool awaitingPicture() const { return !m_awaited.isEmpty(); }

    // --- Rules that depend on what is on screen ---------------------------
    // Subdirectories are switched (and so rescanned) only while the
    // full-screen window is not on screen: a show full screen goes on with
    // the playlist it has.
    bool subDirsSwitchable() const { return !m_fullVisible; }
    // The screen saver is held off while a show plays full screen.
    bool holdsScreenSaver() const { return m_playing && m_fullVisible; }

    // The slideshow timer, for the tests of its period.
    bool timerActive() const { return m_timerShow.isActive(); }
    int timerInterval() const { return m_timerShow.interval(); }

    // A fixed, case-insensitive collator for the user's locale orders the
    // directory list and every directory's pictures.
    const QCollator &collator() const { return m_collator; }

signals:
    void statusLineChanged(const QString &text);
    void mainMessageChanged(const QString &text);
    void fullMessageChanged(const QString &text);
    void fullCaptionChanged(const QString &text);
    void mainPictureChanged();   // the picture or its place
    void fullPictureChanged();   // the picture or its place
    void playControlsChanged();  // enabled, the shown play state, subdirectories, random order, full screen
    void intervalChanged(int seconds);
    void dirTextChanged(const QString &text);
    void dirItemsChanged();
    void windowsChanged();       // which of the two windows is visible
    void languageChanged(bool chinese);
    // Something went wrong outside a picture (a directory that cannot be
    // read): shown as the application's error report, then the program goes on.
    void errorReported(const QString &message);

private:
    void ShowPicture();
    void pictureArrived(quint64 request, const QString &path, LoadResult loaded);
    void showLoaded(const QString &path);
    void showNoPictures();
    void reportProgress(TextId id, int count, bool force);
    void prefetchNext();
    // The frame of the window of the mode; none (the picture is only
    // loaded) until the windows are up and their frames final.
    QSize currentFrame() const { return !m_windowsUp ? QSize() : m_fullScreen ? m_fullFrame : m_mainFrame; }
    QRect place(const PicturePtr &picture, QSize frame) const;
    void prepareFor(const PicturePtr &picture, const QRect &place);
    void pictureReady(const PicturePtr &picture);

    void enableTimer();
    void disableTimer();
    void setPlaying(bool playing);
    void setStatusLine(const QString &text);
    void setMainMessage(const QString &text);
    void setFullMessage(const QString &text);
    void setFullCaption(const QString &text);
    void setMainPicture(PicturePtr picture);
    void setFullPicture(PicturePtr picture);
    void setWindows(bool mainVisible, bool fullVisible);
    void setFullScreenMode(bool on);
    // Sets member to value; true if it changed, and the windows are to be told.
    template<typename T>
    static bool change(T &member, const T &value)
    {
        if (member == value)
            return false;
        member = value;
        return true;
    }
    void addDirItem(const QString &directory);
    void historyUpdate();

    PictureSource &m_pictures;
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

    int m_currentIndex = 0;
    QString m_lastShown;
    QStringList m_dirList;
    QString m_curDir;
    QStringList m_picList;
    bool m_chinese = false;
    bool m_playing = false;

    bool m_subDirs = false;
    bool m_randomOrder = false;
    bool m_fullScreen = false;
    bool m_playControlsEnabled = true;
    PlayState m_shownPlayState = PlayState::Paused;
    int m_interval = DefaultInterval;
    QString m_dirText;
    QStringList m_dirItems;
    QString m_statusLine;
    QString m_mainMessage;
    QString m_fullMessage;
    QString m_fullCaption;
    PicturePtr m_mainPicture;
    QRect m_mainPictureRect;
    QSize m_mainFrame;
    PicturePtr m_fullPicture;
    QRect m_fullPictureRect;
    QSize m_fullFrame;
    bool m_mainVisible = false;
    bool m_fullVisible = false;
    // Whether the windows have been shown at start: before, their frames
    // are not yet the ones the picture will be drawn in, and a picture is
    // not prepared for them (a metafile would be played twice).
    bool m_windowsUp = false;

    bool m_scanning = false;
    int m_subDirCount = 0;
    QElapsedTimer m_progressClock;
    ListingHook m_listingHook;
    bool m_firstScan = false;
    QElapsedTimer m_scanClock;
};
