#include "keyupfilter.h"

#include <QKeyEvent>
#include <QWidget>

KeyUpFilter::KeyUpFilter(QList<int> keys, Command command, QObject *parent)
    : QObject(parent), m_keys(std::move(keys)), m_command(std::move(command))
{
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &KeyUpFilter::actOnWaitingRelease);
}

void KeyUpFilter::addWindow(QWidget *window)
{
    m_windows.append(window);
}

void KeyUpFilter::setRepeatWait(int milliseconds)
{
    m_repeatWait = std::max(0, milliseconds);
}

bool KeyUpFilter::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!widget || !m_keys.contains(key->key()))
        return QObject::eventFilter(watched, event);
    // A key event that its receiver ignores goes on to the parents, up to
    // the window, passing here each time; every stop has the same window.
    if (press)
        pressed(widget->window(), *key);
    else
        released(widget->window(), *key);
    return QObject::eventFilter(watched, event);
}

void KeyUpFilter::pressed(QWidget *window, const QKeyEvent &event)
{
    if (m_waiting) {
        const bool repeat = m_waiting->key == event.key() && m_waiting->timestamp != 0
                            && m_waiting->timestamp == event.timestamp();
        if (repeat) {
            m_waitTimer.stop();
            m_waiting.reset();
        } else {
            actOnWaitingRelease();
        }
    }
    m_pressedIn[event.key()] = window;
}

void KeyUpFilter::released(QWidget *window, const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return;
    // Nothing recorded: a press elsewhere, or a later stop of this release.
    const auto found = m_pressedIn.find(event.key());
    if (found == m_pressedIn.end())
        return;
    if (m_waiting)
        actOnWaitingRelease();
    const bool sameWindow = found->second == window;
    m_pressedIn.erase(found);
    if (!sameWindow || !m_windows.contains(window))
        return;
    if (m_repeatWait == 0) {
        m_command(event.key());
        return;
    }
    m_waiting = Release{event.key(), window, event.timestamp()};
    m_waitTimer.start(m_repeatWait);
}

void KeyUpFilter::actOnWaitingRelease()
{
    m_waitTimer.stop();
    const std::optional<Release> release = std::exchange(m_waiting, std::nullopt);
    // The window may have gone meanwhile.
    if (release && release->window)
        m_command(release->key);
}
