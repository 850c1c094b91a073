#include "popupmenu.h"

#include "slideshow.h"
#include "texts.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

PopupMenu::PopupMenu(Slideshow &show, Hooks hooks, QWidget *parent)
    : QMenu(parent), m_show(show), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ppMenu"));
    Slideshow *s = &m_show;
    addItem("Play", QStringLiteral("Playing"), Qt::CTRL | Qt::Key_P, [s] { s->PlayPause(); });
    addSeparator("N1");
    addItem("Next", QStringLiteral("Next"), QKeyCombination(Qt::Key_Right), [s] { s->Next(); });
    addItem("Previous", QStringLiteral("Previous"), QKeyCombination(Qt::Key_Left), [s] { s->Previous(); });
    addSeparator("N2");
    addItem("subDir", QStringLiteral("Include sub diretories"), Qt::CTRL | Qt::Key_S,
            [s] { s->subDirClick(); }, true);
    addItem("Random", QStringLiteral("Random"), Qt::CTRL | Qt::Key_R, [s] { s->RandomClick(); }, true);
    addSeparator("N4");
    addItem("FullScreen", QStringLiteral("Full Screen"), Qt::CTRL | Qt::Key_F,
            [s] { s->FullScreenClick(); }, true);
    addSeparator("N3");
    addItem("About1", QStringLiteral("About"), Qt::CTRL | Qt::Key_A, [this] { if (m_hooks.about) m_hooks.about(); });
    addItem("Guide", QStringLiteral("Guide"), Qt::CTRL | Qt::Key_G, [this] { if (m_hooks.guide) m_hooks.guide(); });
    addSeparator("N6");
    addItem("Interface", QStringLiteral("Chinese Interface"), Qt::CTRL | Qt::Key_I, [s] { s->InterfaceClick(); });
    addSeparator("N5");
    addItem("Bye", QStringLiteral("Bye"), Qt::CTRL | Qt::Key_X, [this] { if (m_hooks.bye) m_hooks.bye(); });

    connect(&m_show, &Slideshow::languageChanged, this, &PopupMenu::retranslate);
}

void PopupMenu::addItem(const char *name, const QString &designCaption, QKeyCombination shortcut,
                        std::function<void()> onClick, bool checkable)
{
    QAction *action = addAction(designCaption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    // The shortcut is shown in the menu; the keys themselves are dispatched
    // by handleShortcut, which knows which window part has the focus.
    action->setShortcut(QKeySequence(shortcut));
    action->setShortcutContext(Qt::WidgetShortcut);
    // A check item's own toggling is undone: the state comes from the tool
    // bar each time the menu opens, and the command decides what changes.
    connect(action, &QAction::triggered, this, [this, index = m_items.size()] {
        ppMenuPopup();
        m_items[index].onClick();
    });
    m_items.push_back({name, shortcut, std::move(onClick), action});
}

void PopupMenu::addSeparator(const char *name)
{
    QMenu::addSeparator()->setObjectName(QString::fromLatin1(name));
}

QAction *PopupMenu::item(const char *name) const
{
    for (const Item &i : m_items)
        if (qstrcmp(i.name, name) == 0)
            return i.action;
    return nullptr;
}

void PopupMenu::retranslate(bool chinese)
{
    item("Next")->setText(text(TextId::MenuNext, chinese));
    item("Previous")->setText(text(TextId::MenuPrevious, chinese));
    item("Random")->setText(text(TextId::MenuRandom, chinese));
    item("FullScreen")->setText(text(TextId::MenuFullScreen, chinese));
    item("subDir")->setText(text(TextId::MenuSubDir, chinese));
    item("About1")->setText(text(TextId::MenuAbout, chinese));
    item("Guide")->setText(text(TextId::MenuGuide, chinese));
    item("Bye")->setText(text(TextId::MenuBye, chinese));
    item("Interface")->setText(text(TextId::MenuInterface, chinese));
}

void PopupMenu::ppMenuPopup()
{
    const bool chinese = m_show.Chinese();
    const bool enabled = m_show.playControlsEnabled();
    item("Interface")->setText(text(TextId::MenuInterface, chinese));
    item("Play")->setText(text(m_show.Playing() ? TextId::MenuPlaying : TextId::MenuPaused, chinese));
    item("Play")->setEnabled(enabled);
    item("FullScreen")->setChecked(m_show.fullScreen());
    item("Random")->setChecked(m_show.randomOrder());
    item("Random")->setEnabled(enabled);
    // No rescans from full screen.
    item("subDir")->setChecked(m_show.subDirs());
    item("subDir")->setEnabled(!m_show.fullVisible());
    item("Next")->setEnabled(enabled);
    item("Previous")->setEnabled(enabled);
}

bool PopupMenu::handleShortcut(const QKeyEvent &event)
{
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
    for (const Item &i : m_items) {
        if (i.shortcut != pressed)
            continue;
        ppMenuPopup();
        if (i.action->isEnabled())
            i.onClick();
        return true;
    }
    return false;
}

void PopupMenu::attachMenu(QWidget *widget)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this, [this, widget](const QPoint &pos) {
        ppMenuPopup();
        exec(widget->mapToGlobal(pos));
    });
}

void PopupMenu::attachShortcuts(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool PopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Taking the override keeps any other shortcut of the window from
    // claiming a key that belongs to the menu.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        for (const Item &i : m_items)
            if (i.shortcut == pressed) {
                event->accept();
                return true;
            }
    }
    if (event->type() == QEvent::KeyPress && handleShortcut(*static_cast<QKeyEvent *>(event)))
        return true;
    return QMenu::eventFilter(watched, event);
}
