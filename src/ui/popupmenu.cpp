#include "popupmenu.h"

#include "commands.h"

#include <QAction>
#include <QKeyEvent>

PopupMenu::PopupMenu(Commands &commands, QWidget *parent) : QMenu(parent), m_commands(commands)
{
    setObjectName(QStringLiteral("ppMenu"));
    for (Command command : MenuLayout) {
        if (command == Command::Count)
            addSeparator();
        else
            addAction(m_commands.action(command));
    }
}

bool PopupMenu::handleShortcut(const QKeyEvent &event)
{
    const Command command = Commands::commandForKey(event, KeyScope::Menu);
    if (command == Command::Count)
        return false;
    QAction *action = m_commands.action(command);
    if (action->isEnabled())
        action->trigger();
    return true;
}

void PopupMenu::attachMenu(QWidget *widget)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget](const QPoint &pos) { exec(widget->mapToGlobal(pos)); });
}

void PopupMenu::attachShortcuts(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool PopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Taking the override keeps any other shortcut of the window from
    // claiming a key that belongs to the menu.
    if (event->type() == QEvent::ShortcutOverride
        && Commands::commandForKey(*static_cast<QKeyEvent *>(event), KeyScope::Menu) != Command::Count) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && handleShortcut(*static_cast<QKeyEvent *>(event)))
        return true;
    return QMenu::eventFilter(watched, event);
}
