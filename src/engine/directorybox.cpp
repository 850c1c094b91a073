// The directory box's history and the folder dialog's effect on the show.

#include "slideshow.h"

#include "paths.h"

#include <algorithm>

void Slideshow::setDirText(const QString &text)
{
    if (change(m_dirText, text))
        emit dirTextChanged(m_dirText);
}

// A sorted list, as the box keeps it: the user's order ignoring case, exact
// order between names that differ only in case.
void Slideshow::addDirItem(const QString &directory)
{
    const auto before = [this](const QString &a, const QString &b) {
        const int order = m_collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    };
    m_dirItems.insert(std::upper_bound(m_dirItems.begin(), m_dirItems.end(), directory, before),
                      directory);
}

// The accepted directory joins the history, which only grows. Names are
// compared exactly: "/Pics" and "/pics" are two directories here.
void Slideshow::historyUpdate()
{
    m_curDir = m_dirText;
    const QStringList old = m_dirItems;
    m_dirItems.clear();
    addDirItem(m_curDir);
    for (const QString &item : old)
        if (!m_dirItems.contains(item))
            addDirItem(item);
    emit dirItemsChanged();
    setDirText(m_curDir);
    Rescan();
}

bool Slideshow::takeDirText()
{
    if (isDirectory(m_dirText)) {
        historyUpdate();
        return true;
    }
    setDirText(m_curDir);
    return false;
}

void Slideshow::pickDirectory(const QString &entry)
{
    setDirText(entry);
    m_curDir = entry;
    Rescan();
}

bool Slideshow::folderDialogOpening()
{
    const bool wasPlaying = m_playing;
    setPlaying(false);
    ShowCurrent();
    return wasPlaying;
}

void Slideshow::folderChosen(const QString &path)
{
    setDirText(path);
    if (isDirectory(path))
        historyUpdate();
    else
        setDirText(m_curDir);
}

void Slideshow::folderDialogCancelled(bool wasPlaying)
{
    setPlaying(wasPlaying);
    ShowCurrent();
}
