#pragma once

#include <QKeyCombination>
#include <QMenu>

#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class Slideshow;

// The right-click menu of both windows and its keyboard shortcuts. Before
// it opens, and before any of its shortcuts acts, it brings its captions,
// check marks and enabled states in line with the tool bar (ppMenuPopup); a
// shortcut whose item is disabled then does nothing, but is still consumed.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void()> about;
        std::function<void()> guide;
        std::function<void()> bye;
    };

    PopupMenu(Slideshow &show, Hooks hooks, QWidget *parent = nullptr);

    // Opens the menu for widget (a right click) and lets widget's keys reach
    // the shortcuts. The main window attaches its picture panel; the
    // full-screen window attaches itself and every part of it.
    void attachMenu(QWidget *widget);
    void attachShortcuts(QWidget *widget);

    void ppMenuPopup();
    // Acts on a shortcut of the menu; returns whether the key was one.
    bool handleShortcut(const QKeyEvent &event);

    QAction *item(const char *name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        const char *name;
        QKeyCombination shortcut;
        std::function<void()> onClick;
        QAction *action = nullptr;
    };

    void addItem(const char *name, const QString &designCaption, QKeyCombination shortcut,
                 std::function<void()> onClick, bool checkable = false);
    void addSeparator(const char *name);
    void retranslate(bool chinese);

    Slideshow &m_show;
    Hooks m_hooks;
    std::vector<Item> m_items;
};
