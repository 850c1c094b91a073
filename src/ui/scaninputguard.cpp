#include "scaninputguard.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

ScanInputGuard::ScanInputGuard(std::function<bool()> scanning, QAction *bye, QWidget *byeButton, int leaveKey,
                               QObject *parent)
    : QObject(parent), m_scanning(std::move(scanning)), m_bye(bye), m_byeButton(byeButton), m_leaveKey(leaveKey)
{
}

bool ScanInputGuard::eventFilter(QObject *watched, QEvent *event)
{
    return m_scanning() && !letThrough(watched, event);
}

bool ScanInputGuard::letThrough(QObject *watched, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return static_cast<QKeyEvent *>(event)->key() == m_leaveKey;
    case QEvent::Shortcut:
        return watched == m_bye;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return watched == m_byeButton;
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return false;
    default:
        // The window system's own events (exposure, mapping, resizing, a
        // close request) and queries such as ShortcutOverride.
        return true;
    }
}
