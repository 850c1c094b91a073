#pragma once

#include <QDialog>

class Slideshow;

// A dialog that holds the show still while it is open: showing it pauses
// the show, closing it (OK, Escape, the close box, done()) gives the show
// back its play state, exactly once per opening. Only the play state
// changes, so the show goes on from the same picture without reloading it.
class PausingDialog : public QDialog
{
    Q_OBJECT

public:
    PausingDialog(Slideshow &show, QWidget *owner);
    ~PausingDialog() override;

    // The show's play state when the dialog opened.
    bool SavedPlaying() const { return m_savedPlaying; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void holdShow();
    void giveShowBack();

    Slideshow &m_show;
    bool m_savedPlaying = false;
    bool m_paused = false;
};
