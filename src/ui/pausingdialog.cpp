#include "pausingdialog.h"

#include "slideshow.h"

#include <QShowEvent>

PausingDialog::PausingDialog(Slideshow &show, QWidget *owner)
    : QDialog(owner), m_show(show)
{
}

PausingDialog::~PausingDialog()
{
    // A dialog destroyed while open (its owner went first) still gives the
    // play state back.
    giveShowBack();
}

void PausingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored from the task bar is not a new opening.
    if (!event->spontaneous())
        holdShow();
}

void PausingDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Every way of closing a dialog ends in a hide; minimising is not one.
    if (!event->spontaneous())
        giveShowBack();
}

void PausingDialog::holdShow()
{
    if (m_paused)
        return;
    m_savedPlaying = m_show.holdStill();
    m_paused = true;
}

void PausingDialog::giveShowBack()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_show.letGo(m_savedPlaying);
}
