#pragma once

#include "interval.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the command line asks for at start-up. Fields not named by any switch
// keep the defaults they are given.
struct StartOptions
{
    bool fullScreen = false;
    bool randomOrder = false;
    bool subDirs = false;
    QString directory; // the start directory: the working directory unless "/d:" names one
    // The picture to start at, when "/d:" names a picture file (as a file
    // manager's "Open with" does): the directory is then its folder.
    QString startPicture;
    int interval = DefaultInterval; // seconds, MinInterval .. MaxInterval
};

// Reads a whole text as an integer, as the "/i:" switch takes it: leading
// blanks and a sign allowed, "$", "x", "X", "0x" or "0X" introduce hexadecimal
// (up to 32 bits, wrapping into the signed range), decimal must fit 32 bits
// signed, and nothing may follow the number.
std::optional<qint32> readRuntimeInteger(const QString &text);

// The interval a "/i:" number gives: its low 16 bits as a signed number,
// brought within the interval's range (65546 gives 10; 65535, which is -1,
// gives 1).
int intervalFromSwitch(qint32 value);

// Applies the switches to options, in order, later ones overriding earlier
// ones. Each argument is lower-cased (ASCII letters only) for matching;
// the directory of "/d:" is taken as typed. directoryExists decides whether a
// "/d:" text is accepted; else pictureFile, whether it names a picture to
// start at (in its folder, made absolute).
void applySwitches(const QStringList &arguments, StartOptions &options,
                   const std::function<bool(const QString &)> &directoryExists,
                   const std::function<bool(const QString &)> &pictureFile = {});
