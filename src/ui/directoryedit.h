#pragma once

#include <QLineEdit>

// The directory box's text field. The box acts once on Enter (the typed
// folder) and on a pick from its list. QComboBox also activates the entry
// that matches the text whenever its field finishes editing, on Enter and
// as it loses the focus: while the field handles a key or the loss of the
// focus, finishing() is true, so that the window tells those activations
// from a pick.
class DirectoryEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    bool finishing() const { return m_finishing; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_finishing = false;
};
