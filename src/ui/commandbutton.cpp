#include "commandbutton.h"

#include <QAction>

CommandButton::CommandButton(QAction *action, QWidget *parent) : QToolButton(parent), m_action(action)
{
    setCheckable(action->isCheckable());
    // A checkable button has toggled itself when it reports the click; the
    // action toggles to the same state as it is triggered.
    connect(this, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, &CommandButton::sync);
    sync();
}

void CommandButton::sync()
{
    setEnabled(m_action->isEnabled());
    setChecked(m_action->isChecked());
    if (icon().cacheKey() != m_action->icon().cacheKey())
        setIcon(m_action->icon());
}
