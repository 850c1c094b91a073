#pragma once

#include <QString>

class QWidget;

// The folder dialog, owned by parent, with a title line, opening at start.
// Returns the chosen folder, or an empty string when cancelled.
//
// It is always Qt's own dialog: a desktop's native one would speak the
// system's language, and this one speaks the interface's, through Qt's
// translation. In Chinese its list writes the folders' dates the Chinese
// way too (Qt writes them in the system's locale).
QString chooseFolderInDialog(QWidget *parent, const QString &title, const QString &start, bool chinese);
