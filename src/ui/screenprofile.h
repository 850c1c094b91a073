#pragma once

#include <QByteArray>
#include <QObject>

class QScreen;
class QWidget;

// The colour profile the desktop publishes for a screen, or empty (sRGB)
// where it publishes none. On X11 it is the root window's _ICC_PROFILE
// property for the first screen and _ICC_PROFILE_n for screen n, as colour
// managers (colord, the desktops' colour settings) set them.
QByteArray publishedScreenProfile(const QScreen *screen);

// Keeps the pictures' target the profile of the screen the shown window is
// on: read at start and whenever that window moves to another screen. The
// pictures loaded from then on follow it.
class ScreenProfileFollower : public QObject
{
    Q_OBJECT

public:
    ScreenProfileFollower();
    // The window now shown; its moves are followed from now on.
    void follow(QWidget *window);

private:
    void useScreen(const QScreen *screen);

    QList<QWidget *> m_followed;
    const QScreen *m_screen = nullptr; // whose profile is in use
};
