#include "commands.h"

#include "presentation.h"
#include "slideshow.h"

#include <QAction>
#include <QKeyEvent>

namespace {

constexpr TextId NoText = TextId::Count;
constexpr ButtonFace NoButton = ButtonFaceCount;

void stepInterval(CommandTarget &target, bool, int step)
{
    target.show.StepInterval(step);
}

} // namespace

// The Play button's face follows the play state the controls show
// (FacePlaying or FacePaused), its menu text the show's own state
// (CommandPlaying or CommandPaused); updateActions sets both. Open has no menu
// item; its key is the main window's, as its hint and the Guide promise.
constexpr std::array<CommandRow, size_t(Command::Count)> CommandRows{{
    {Command::Open, "Open", FaceOpen, NoText, TextId::HintOpen, Qt::CTRL | Qt::Key_O, KeyScope::MainWindow, false,
     [](CommandTarget &t, bool, int) { t.chooseFolder(); }},
    {Command::Bye, "Bye", FaceBye, TextId::CommandBye, TextId::HintBye, Qt::CTRL | Qt::Key_X, KeyScope::Menu, false,
     [](CommandTarget &t, bool, int) { t.bye(); }},
    {Command::Play, "Play", FacePlaying, TextId::CommandPlaying, TextId::HintPlay, Qt::CTRL | Qt::Key_P, KeyScope::Menu,
     false, [](CommandTarget &t, bool, int) { t.show.PlayPause(); }},
    {Command::Previous, "Previous", FacePrev, TextId::CommandPrevious, TextId::HintPrev, QKeyCombination(Qt::Key_Left),
     KeyScope::Menu, false, [](CommandTarget &t, bool, int) { t.show.Previous(); }},
    {Command::Next, "Next", FaceNext, TextId::CommandNext, TextId::HintNext, QKeyCombination(Qt::Key_Right),
     KeyScope::Menu, false, [](CommandTarget &t, bool, int) { t.show.Next(); }},
    {Command::SubDir, "SubDir", FaceSubDir, TextId::CommandSubDir, TextId::HintSubDir, Qt::CTRL | Qt::Key_S,
     KeyScope::Menu, true, [](CommandTarget &t, bool on, int) { t.presentation.setSubDirs(on); }},
    {Command::Random, "Random", FaceRand, TextId::CommandRandom, TextId::HintRandom, Qt::CTRL | Qt::Key_R,
     KeyScope::Menu, true, [](CommandTarget &t, bool on, int) { t.show.setRandomOrder(on); }},
    {Command::FullScreen, "FullScreen", FaceFullScr, TextId::CommandFullScreen, TextId::HintFullScreen,
     Qt::CTRL | Qt::Key_F, KeyScope::Menu, true, [](CommandTarget &t, bool on, int) { t.presentation.setFullScreen(on); }},
    {Command::About, "About", NoButton, TextId::CommandAbout, NoText, Qt::CTRL | Qt::Key_A, KeyScope::Menu, false,
     [](CommandTarget &t, bool, int) { t.about(); }},
    {Command::Guide, "Guide", NoButton, TextId::CommandGuide, NoText, Qt::CTRL | Qt::Key_G, KeyScope::Menu, false,
     [](CommandTarget &t, bool, int) { t.guide(); }},
    {Command::Interface, "Interface", NoButton, TextId::CommandInterface, NoText, Qt::CTRL | Qt::Key_I, KeyScope::Menu,
     false, [](CommandTarget &t, bool, int) { t.presentation.switchLanguage(); }},
    // Escape, Up and Down act once each, as they are let go, in either window.
    {Command::LeaveFullScreen, "LeaveFullScreen", NoButton, NoText, NoText, QKeyCombination(Qt::Key_Escape),
     KeyScope::Windows, false, [](CommandTarget &t, bool, int) { t.presentation.leaveFullScreen(); }, Trigger::Release},
    {Command::LongerInterval, "LongerInterval", NoButton, NoText, NoText, QKeyCombination(Qt::Key_Up),
     KeyScope::Windows, false, stepInterval, Trigger::Release, +1},
    {Command::ShorterInterval, "ShorterInterval", NoButton, NoText, NoText, QKeyCombination(Qt::Key_Down),
     KeyScope::Windows, false, stepInterval, Trigger::Release, -1},
}};

namespace {

constexpr bool rowsInOrder()
{
    for (size_t i = 0; i < CommandRows.size(); ++i)
        if (size_t(CommandRows[i].command) != i)
            return false;
    return true;
}
static_assert(rowsInOrder(), "command rows must follow the order of Command");

ButtonFace playFace(Slideshow::PlayState state)
{
    return state == Slideshow::PlayState::Playing ? FacePlaying : FacePaused;
}

} // namespace

constexpr Command Separator = Command::Count;
const std::array<Command, 16> MenuLayout{
    Command::Play, Separator,
    Command::Next, Command::Previous, Separator,
    Command::SubDir, Command::Random, Separator,
    Command::FullScreen, Separator,
    Command::About, Command::Guide, Separator,
    Command::Interface, Separator,
    Command::Bye,
};

Commands::Commands(CommandTarget target, QObject *parent) : QObject(parent), m_target(std::move(target))
{
    createActions();
    connect(&m_target.show, &Slideshow::stateChanged, this, &Commands::updateActions);
    connect(&m_target.presentation, &Presentation::languageChanged, this, &Commands::updateActions);
    connect(&m_target.presentation, &Presentation::fullScreenChanged, this, &Commands::updateActions);
    connect(&m_target.presentation, &Presentation::viewsChanged, this, &Commands::updateActions);
    updateActions();
}

void Commands::createActions()
{
    for (const CommandRow &row : CommandRows) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setCheckable(row.checkable);
        // A shortcut acts as its key goes down; a key that acts as it is
        // let go comes through keyReleased.
        if (row.trigger == Trigger::Press)
            action->setShortcut(QKeySequence(row.key));
        // A menu key is shown in the menu and acts while the open menu has
        // the keyboard; elsewhere PopupMenu dispatches it, as it knows which
        // window part has the focus. A main-window key acts anywhere in the
        // main window, once the window adds the action.
        action->setShortcutContext(row.scope == KeyScope::Menu ? Qt::WidgetShortcut : Qt::WindowShortcut);
        // The face is the button's; the menu shows captions only.
        action->setIconVisibleInMenu(false);
        // The state comes back from the show: a command the show refuses
        // leaves a check mark as it was.
        connect(action, &QAction::triggered, this, [this, &row](bool checked) {
            row.handler(m_target, checked, row.argument);
            updateActions();
        });
        m_actions[size_t(row.command)] = action;
    }
}

void Commands::setFace(QAction *action, ButtonFace face, bool chinese)
{
    QIcon &icon = m_faces[size_t(face) * 2 + chinese];
    if (icon.isNull())
        icon = buttonFaceIcon(face, chinese);
    if (action->icon().cacheKey() != icon.cacheKey())
        action->setIcon(icon);
}

void Commands::updateActions()
{
    const Slideshow &show = m_target.show;
    const Presentation &presentation = m_target.presentation;
    const bool chinese = presentation.Chinese();
    for (const CommandRow &row : CommandRows) {
        QAction *action = m_actions[size_t(row.command)];
        if (row.menuText != NoText)
            action->setText(text(row.menuText, chinese));
        if (row.face != NoButton && row.command != Command::Play)
            setFace(action, row.face, chinese);
    }

    const bool playable = show.playControlsEnabled();
    QAction *play = action(Command::Play);
    play->setText(text(show.Playing() ? TextId::CommandPlaying : TextId::CommandPaused, chinese));
    setFace(play, playFace(show.chosenPlayState()), chinese);
    for (Command command : {Command::Play, Command::Previous, Command::Next, Command::Random})
        action(command)->setEnabled(playable);
    action(Command::Random)->setChecked(show.randomOrder());
    action(Command::SubDir)->setChecked(show.subDirs());
    action(Command::SubDir)->setEnabled(presentation.subDirsSwitchable());
    action(Command::FullScreen)->setChecked(presentation.fullScreen());
}

Command Commands::commandForKey(QKeyCombination key, KeyScope scope, Trigger trigger)
{
    for (const CommandRow &row : CommandRows) {
        if (row.scope != scope || row.trigger != trigger)
            continue;
        if (trigger == Trigger::Press ? row.key == key : row.key.key() == key.key())
            return row.command;
    }
    return Command::Count;
}

Command Commands::commandForKey(const QKeyEvent &event, KeyScope scope)
{
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
    return commandForKey(pressed, scope, Trigger::Press);
}

QList<int> Commands::releaseKeys()
{
    QList<int> keys;
    for (const CommandRow &row : CommandRows)
        if (row.trigger == Trigger::Release)
            keys.append(row.key.key());
    return keys;
}

void Commands::keyReleased(int key)
{
    const Command command = commandForKey(QKeyCombination(Qt::Key(key)), KeyScope::Windows, Trigger::Release);
    if (command != Command::Count)
        action(command)->trigger();
}
