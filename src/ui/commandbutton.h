#pragma once

#include <QToolButton>

class QAction;

// A tool button that stands for a command's action: a click triggers the
// action, and the button shows the action's face, enabled and checked
// states. Its tooltip is its own: a button's hint is not the menu's
// caption, and the Chinese Play button has none at all, where an action
// would fall back on its caption.
class CommandButton : public QToolButton
{
    Q_OBJECT

public:
    CommandButton(QAction *action, QWidget *parent);

    QAction *action() const { return m_action; }

private:
    void sync();

    QAction *m_action;
};
