#pragma once

#include <QString>

class QWidget;

// The text of the application's error report: the message with a full stop
// added, unless it is empty or already ends in "." or in a character below
// "." (a blank, ")", "!", ",", ...).
QString errorReportText(const QString &message);

// The application's error report: a critical message box titled with the
// application title; the program goes on afterwards.
void showErrorReport(QWidget *parent, const QString &message);
