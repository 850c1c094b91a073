#pragma once

#include "animationplayer.h"
#include "directoryhistory.h"
#include "picture.h"
#include "picturesource.h"
#include "playlistscan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class Slideshow;

// What the program shows of a show, in two views: the main view, where the
// picture sits in a frame among the controls above a status line, and the
// full-screen view, where it sits on the whole screen under a line of its
// own. The presentation listens to the show and holds what each view shows
// (the picture and its place, a message instead of it, the lines of text),
// which view is on screen, the language every text is written in, and the
// directory being typed with the history of those taken. The views show
// what it holds and tell it their frames; it turns their events into the
// show's operations.
class Presentation : public QObject
{
    Q_OBJECT

public:
    Presentation(Slideshow &show, PictureSource &pictures, QObject *parent = nullptr);
    ~Presentation() override;

    Slideshow &show() const { return m_show; }

    // --- Start-up ---------------------------------------------------------
    // The start-up sequence: language, switches, directory history,
    // interval and the first scan. roots are the file-system roots offered
    // after the start directory.
    void start(const QStringList &arguments, const QString &workingDirectory, bool chinese,
               const QStringList &roots);
    // The main view is on screen for the first time: the chosen interval
    // applies from now on.
    void firstShown();
    // Once start-up is over, exactly the view of the mode stays visible.
    void settle();
    // A first scan that has run this long shows the start mode's view, with
    // the scan's progress, before it ends.
    static constexpr int StartViewDelayMs = 500;

    // --- Placement --------------------------------------------------------
    // Places the main view's picture in its frame (and lets the timer run).
    void FitPicture();
    void setMainFrameSize(QSize size); // refits
    void setFullFrameSize(QSize size);

    // --- Modes ------------------------------------------------------------
    void setFullScreen(bool on);
    void leaveFullScreen();
    // Includes subdirectories or not, and rescans: only while the
    // full-screen view is not on screen, since a show full screen goes on
    // with the playlist it has.
    void setSubDirs(bool on);
    bool subDirsSwitchable() const { return !m_fullVisible; }
    // The screen saver is held off while a show plays full screen.
    bool holdsScreenSaver() const;

    // --- The directory being typed, and the history -------------------------
    void setDirText(const QString &text); // as the user edits it
    // Takes the typed directory: an existing one joins the history and is
    // scanned; anything else puts CurDir back. Returns whether it was taken.
    bool takeDirText();
    // An entry picked from the history: scanned at once, unchecked.
    void pickDirectory(const QString &entry);
    // A directory chosen from the file system: taken as if typed.
    void chooseDirectory(const QString &path);
    const QString &dirText() const { return m_dirText; }
    const QStringList &dirItems() const { return m_history.entries(); }

    // --- Language -----------------------------------------------------------
    void ApplyLanguage(bool chinese);
    void switchLanguage(); // English to Chinese and back
    bool Chinese() const { return m_chinese; }

    // --- What the views show -------------------------------------------------
    bool fullScreen() const { return m_fullScreen; }
    const QString &statusLine() const { return m_statusLine; }
    const QString &mainMessage() const { return m_mainMessage; }
    const QString &fullMessage() const { return m_fullMessage; }
    const QString &fullLine() const { return m_fullLine; }
    const PicturePtr &mainPicture() const { return m_main.picture; }
    QRect mainPictureRect() const { return m_main.place; }
    const PicturePtr &fullPicture() const { return m_full.picture; }
    QRect fullPictureRect() const { return m_full.place; }
    bool mainVisible() const { return m_mainVisible; }
    bool fullVisible() const { return m_fullVisible; }

signals:
    void statusLineChanged(const QString &text);
    void mainMessageChanged(const QString &text);
    void fullMessageChanged(const QString &text);
    void fullLineChanged(const QString &text);
    // The picture or its place, told once for both; or the picture has
    // been made ready for its place since it was drawn.
    void mainPictureChanged();
    void fullPictureChanged();
    void fullScreenChanged(bool on);
    void viewsChanged(); // which of the two views is visible
    void dirTextChanged(const QString &text);
    void dirItemsChanged();
    void languageChanged(bool chinese);
    // Something went wrong outside a picture (a directory that cannot be
    // read): to be reported, after which the program goes on.
    void errorReported(const QString &message);

private:
    // What the show tells.
    void writeShowingLine(const QString &path);
    void showNothing();
    void showBadFile();
    void placeShown();
    void timeScan(bool scanning);
    void reportProgress(ScanStage stage, int count, bool last);
    void showScanResult();
    void reportUnreadable(const QString &directory, const QString &reason);

    void rescan();
    void historyUpdate();
    void ShowPicture();
    void prepareFor(const PicturePtr &picture, const QRect &place);
    void pictureReady(const PicturePtr &picture);
    void updateLoadFrame();
    void updateAnimation();

    void setStatusLine(const QString &text);
    void setMessages(const QString &text);
    void setFullLine(const QString &text);
    void setMainPicture(PicturePtr picture);
    void setFullPicture(PicturePtr picture);
    void setViews(bool mainVisible, bool fullVisible);
    void setFullScreenMode(bool on);

    Slideshow &m_show;
    PictureSource &m_pictures;
    bool m_chinese = false;
    bool m_fullScreen = false;

    QString m_statusLine;
    QString m_mainMessage;
    QString m_fullMessage;
    QString m_fullLine;
    // A view's picture, placed in the view's frame.
    struct PlacedPicture
    {
        PicturePtr picture;
        QRect place;
        QSize frame;
        // Sets the picture and its place; false when neither changed.
        bool set(PicturePtr newPicture);
    };
    PlacedPicture m_main;
    PlacedPicture m_full;
    bool m_mainVisible = false;
    bool m_fullVisible = false;
    // Whether the views have been shown at start: before, their frames are
    // not yet the ones the picture will be drawn in, and a picture is not
    // prepared for them (a metafile would be played twice).
    bool m_viewsUp = false;

    // Plays the picture of the view on screen, when it is an animation.
    AnimationPlayer m_animation;

    QString m_dirText;
    DirectoryHistory m_history;

    bool m_firstScan = false;
    QElapsedTimer m_scanClock;
    QElapsedTimer m_progressClock;
};
