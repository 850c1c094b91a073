#include "commands.h"

#include "slideshow.h"

#include <QAction>
#include <QKeyEvent>

namespace {

constexpr TextId NoText = TextId::Count;
constexpr ButtonFace NoButton = ButtonFaceCount;

} // namespace

// The Play button's face follows the play state the controls show
// (FacePlaying or FacePaused), its menu text the show's own state
// (MenuPlaying or MenuPaused); updateActions sets both. Open has no menu
// item; its key is the main window's, as its hint and the Guide promise.
constexpr std::array<CommandRow, size_t(Command::Count)> CommandRows{{
    {Command::Open, "Open", FaceOpen, NoText, TextId::HintOpen, Qt::CTRL | Qt::Key_O, KeyScope::MainWindow, false,
     [](CommandTarget &t, bool) { t.chooseFolder(); }},
    {Command::Bye, "Bye", FaceBye, TextId::MenuBye, TextId::HintBye, Qt::CTRL | Qt::Key_X, KeyScope::Menu, false,
     [](CommandTarget &t, bool) { t.bye(); }},
    {Command::Play, "Play", FacePlaying, TextId::MenuPlaying, TextId::HintPlay, Qt::CTRL | Qt::Key_P, KeyScope::Menu,
     false, [](CommandTarget &t, bool) { t.show.PlayPause(); }},
    {Command::Previous, "Previous", FacePrev, TextId::MenuPrevious, TextId::HintPrev, QKeyCombination(Qt::Key_Left),
     KeyScope::Menu, false, [](CommandTarget &t, bool) { t.show.Previous(); }},
    {Command::Next, "Next", FaceNext, TextId::MenuNext, TextId::HintNext, QKeyCombination(Qt::Key_Right),
     KeyScope::Menu, false, [](CommandTarget &t, bool) { t.show.Next(); }},
    {Command::SubDir, "SubDir", FaceSubDir, TextId::MenuSubDir, TextId::HintSubDir, Qt::CTRL | Qt::Key_S,
     KeyScope::Menu, true, [](CommandTarget &t, bool on) { t.show.setSubDirs(on); }},
    {Command::Random, "Random", FaceRand, TextId::MenuRandom, TextId::HintRandom, Qt::CTRL | Qt::Key_R,
     KeyScope::Menu, true, [](CommandTarget &t, bool on) { t.show.setRandomOrder(on); }},
    {Command::FullScreen, "FullScreen", FaceFullScr, TextId::MenuFullScreen, TextId::HintFullScreen,
     Qt::CTRL | Qt::Key_F, KeyScope::Menu, true, [](CommandTarget &t, bool on) { t.show.setFullScreen(on); }},
    {Command::About, "About", NoButton, TextId::MenuAbout, NoText, Qt::CTRL | Qt::Key_A, KeyScope::Menu, false,
     [](CommandTarget &t, bool) { t.about(); }},
    {Command::Guide, "Guide", NoButton, TextId::MenuGuide, NoText, Qt::CTRL | Qt::Key_G, KeyScope::Menu, false,
     [](CommandTarget &t, bool) { t.guide(); }},
    {Command::Interface, "Interface", NoButton, TextId::MenuInterface, NoText, Qt::CTRL | Qt::Key_I, KeyScope::Menu,
     false, [](CommandTarget &t, bool) { t.show.switchLanguage(); }},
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
    connect(&m_target.show, &Slideshow::languageChanged, this, &Commands::updateActions);
    connect(&m_target.show, &Slideshow::playControlsChanged, this, &Commands::updateActions);
    connect(&m_target.show, &Slideshow::windowsChanged, this, &Commands::updateActions);
    updateActions();
}

void Commands::createActions()
{
    for (const CommandRow &row : CommandRows) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setCheckable(row.checkable);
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
            row.handler(m_target, checked);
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
    const bool chinese = show.Chinese();
    for (const CommandRow &row : CommandRows) {
        QAction *action = m_actions[size_t(row.command)];
        if (row.menuText != NoText)
            action->setText(text(row.menuText, chinese));
        if (row.face != NoButton && row.command != Command::Play)
            setFace(action, row.face, chinese);
    }

    const bool playable = show.playControlsEnabled();
    QAction *play = action(Command::Play);
    play->setText(text(show.Playing() ? TextId::MenuPlaying : TextId::MenuPaused, chinese));
    setFace(play, playFace(show.shownPlayState()), chinese);
    for (Command command : {Command::Play, Command::Previous, Command::Next, Command::Random})
        action(command)->setEnabled(playable);
    action(Command::Random)->setChecked(show.randomOrder());
    action(Command::SubDir)->setChecked(show.subDirs());
    action(Command::SubDir)->setEnabled(show.subDirsSwitchable());
    action(Command::FullScreen)->setChecked(show.fullScreen());
}

Command Commands::commandForKey(const QKeyEvent &event, KeyScope scope)
{
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
    for (const CommandRow &row : CommandRows) {
        if (row.scope == scope && row.key == pressed)
            return row.command;
    }
    return Command::Count;
}
