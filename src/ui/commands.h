#pragma once

#include "buttonfaces.h"
#include "texts.h"

#include <QKeyCombination>
#include <QObject>

#include <array>
#include <functional>

class QAction;
class Presentation;
class QKeyEvent;
class Slideshow;

// Every command of the program's buttons, menu and keys.
enum class Command {
    Open, Bye, Play, Previous, Next, SubDir, Random, FullScreen, About, Guide, Interface,
    LeaveFullScreen, LongerInterval, ShorterInterval,
    Count
};

// Where a command's key acts.
enum class KeyScope {
    Menu,       // where the popup menu is attached, and in the open menu
    MainWindow, // anywhere in the main window
    Windows,    // anywhere in either window
};

// When a command's key acts: as it goes down, or once as it is let go
// (see KeyUpFilter).
enum class Trigger { Press, Release };

// What the commands act on: the show, what it looks like, and what the
// windows do themselves.
struct CommandTarget
{
    Slideshow &show;
    Presentation &presentation;
    std::function<void()> chooseFolder;
    std::function<void()> about;
    std::function<void()> guide;
    std::function<void()> bye;
};

// One command's whole wiring. A command with a face has a tool button, one
// with a menu text a menu item; both, and its key, trigger the command's one
// action.
struct CommandRow
{
    Command command;
    const char *name;      // the action's object name
    ButtonFace face;       // ButtonFaceCount: no button
    TextId menuText;       // TextId::Count: no menu item
    TextId hint;           // the button's tooltip
    QKeyCombination key;
    KeyScope scope;
    bool checkable;
    // checked: the state the action has just been given, for a checkable
    // one; argument: the row's own.
    void (*handler)(CommandTarget &target, bool checked, int argument);
    Trigger trigger = Trigger::Press;
    int argument = 0;
};

// The command table, in the order of Command.
extern const std::array<CommandRow, size_t(Command::Count)> CommandRows;
inline const CommandRow &commandRow(Command command)
{
    return CommandRows[size_t(command)];
}

// The popup menu's items, in order; Command::Count stands for a separator.
extern const std::array<Command, 16> MenuLayout;

// One QAction per command, made from the command table, and the one place
// that sets their state from the show's and its presentation's.
class Commands : public QObject
{
    Q_OBJECT

public:
    explicit Commands(CommandTarget target, QObject *parent = nullptr);

    QAction *action(Command command) const { return m_actions[size_t(command)]; }

    // Captions, faces, enabled and checked states, from the show's state and
    // language. Runs whenever either changes.
    void updateActions();

    // The command whose key this is in scope, acting on trigger, or
    // Command::Count. A pressed key's modifiers must be exactly the row's
    // (the keypad's do not count); a key let go acts whatever is held.
    static Command commandForKey(QKeyCombination key, KeyScope scope, Trigger trigger);
    static Command commandForKey(const QKeyEvent &event, KeyScope scope);
    // The keys that act as they are let go, and acting on one.
    static QList<int> releaseKeys();
    void keyReleased(int key);

private:
    void createActions();
    void setFace(QAction *action, ButtonFace face, bool chinese);

    CommandTarget m_target;
    std::array<QAction *, size_t(Command::Count)> m_actions{};
    // The faces in both languages, made once: an icon paints and keeps its
    // pixmaps as they are asked for.
    std::array<QIcon, 2 * ButtonFaceCount> m_faces;
};
