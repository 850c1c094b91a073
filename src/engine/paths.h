#pragma once

#include <QString>

// Drops one final "/" so that joining never doubles it: "/" becomes "" (and
// joins to "/x.jpg"), "/pics/" and "/pics" give the same paths.
QString StripTrailingDelimiter(const QString &directory);

// directory + "/" + name, with the directory's final "/" dropped first.
QString joinPath(const QString &directory, const QString &name);

// Whether path names a directory (or a link to one) that exists.
bool isDirectory(const QString &path);

// Whether path names a regular file (or a link to one) of a picture kind
// the show plays.
bool isPictureFile(const QString &path);

// A typed path with its leading "~" expanded as a shell does: "~" and
// "~/..." to the home directory ($HOME), "~name" and "~name/..." to that
// user's. Any other path, and "~name" of no known user, is returned as is.
QString expandHome(const QString &typed);
