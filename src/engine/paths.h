#pragma once

#include <QString>

// Drops one final "/" so that joining never doubles it: "/" becomes "" (and
// joins to "/x.jpg"), "/pics/" and "/pics" give the same paths.
QString StripTrailingDelimiter(const QString &directory);

// directory + "/" + name, with the directory's final "/" dropped first.
QString joinPath(const QString &directory, const QString &name);

// Whether path names a directory (or a link to one) that exists.
bool isDirectory(const QString &path);
