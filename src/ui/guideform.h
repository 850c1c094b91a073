#pragma once

#include "pausingdialog.h"

class Presentation;
class QPlainTextEdit;

// The Guide: a read-only text with the program's introduction, its use,
// the command-line switches and the shortcut keys, in English and Chinese.
// It has no buttons; the close box or Escape closes it. The show is paused
// while it is open. It opens at the half in the interface's language.
class GuideForm : public PausingDialog
{
    Q_OBJECT

public:
    // Where the Guide opens: its top-left corner on the screen.
    static constexpr QPoint Position{261, 122};

    GuideForm(Slideshow &show, const Presentation &presentation, QWidget *owner);

    QPlainTextEdit *memo() const { return m_text; }

    // The text it shows, one line per paragraph.
    static QString guideText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr;
    bool m_chinese;
    bool m_placed = false;
};
