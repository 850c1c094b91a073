#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

class QKeyEvent;
class QWidget;

// Turns key releases into the commands that act as their key is let go
// (see Commands), so that one key press does one thing:
// - a release acts only when its press was delivered to the same window. A
//   dialog or menu that closes on Escape's press leaves the release to the
//   window below, which must not act on it;
// - a held key acts once, on its last release. The X server is asked not to
//   send a release for each repeat (detectable auto-repeat). Where it cannot
//   be asked, a release waits a moment: a press of the same key with the
//   same timestamp that comes meanwhile marks it as a repeat, however late
//   the press is delivered.
class KeyUpFilter : public QObject
{
    Q_OBJECT

public:
    using Command = std::function<void(int key)>;

    // keys: those whose release is a command; windows: where they act.
    KeyUpFilter(QList<int> keys, Command command, QObject *parent = nullptr);

    void addWindow(QWidget *window);
    // How long a release waits for the press of a repeat; zero (the
    // default) acts at once.
    void setRepeatWait(int milliseconds);
    int repeatWait() const { return m_repeatWait; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Release
    {
        int key;
        QPointer<QWidget> window;
        quint64 timestamp;
    };

    void pressed(QWidget *window, const QKeyEvent &event);
    void released(QWidget *window, const QKeyEvent &event);
    void actOnWaitingRelease();

    QList<int> m_keys;
    Command m_command;
    QList<QPointer<QWidget>> m_windows;
    // The window each key's press was delivered to, until its release.
    std::map<int, QPointer<QWidget>> m_pressedIn;
    int m_repeatWait = 0;
    std::optional<Release> m_waiting;
    QTimer m_waitTimer;
};
