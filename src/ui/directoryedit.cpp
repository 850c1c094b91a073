#include "directoryedit.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

void DirectoryEdit::keyPressEvent(QKeyEvent *event)
{
    const QScopedValueRollback finishing(m_finishing, true);
    QLineEdit::keyPressEvent(event);
    // The field leaves Enter to its parent, and the box hands the keys it
    // does not use back to the field: kept here, one Enter acts once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

void DirectoryEdit::focusOutEvent(QFocusEvent *event)
{
    const QScopedValueRollback finishing(m_finishing, true);
    QLineEdit::focusOutEvent(event);
}
