#pragma once

#include <QMenu>

class Commands;
class QKeyEvent;

// The right-click menu of both windows, made of the commands' actions, and
// their keys where the menu is attached. A key acts only while its command
// is enabled, and is consumed either way.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PopupMenu(Commands &commands, QWidget *parent = nullptr);

    // Opens the menu for widget (a right click) and lets widget's keys reach
    // the commands. The main window attaches its picture panel; the
    // full-screen window attaches itself and every part of it.
    void attachMenu(QWidget *widget);
    void attachShortcuts(QWidget *widget);

    // Acts on a key of the menu's commands; returns whether the key was one.
    bool handleShortcut(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Commands &m_commands;
};
