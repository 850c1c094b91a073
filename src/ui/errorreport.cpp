#include "errorreport.h"

#include "texts.h"

#include <QMessageBox>

QString errorReportText(const QString &message)
{
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

void showErrorReport(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, QString::fromLatin1(ProgramName), errorReportText(message));
}
