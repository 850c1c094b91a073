#pragma once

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
    int interval = 3;  // seconds, 1 .. 120
};

// Reads a whole text as an integer the way the original runtime did: leading
// blanks and a sign allowed, "$", "x", "X", "0x" or "0X" introduce hexadecimal
// (up to 32 bits, wrapping into the signed range), decimal must fit 32 bits
// signed, and nothing may follow the number.
std::optional<qint32> readRuntimeInteger(const QString &text);

// The low 16 bits of value as a signed number, clamped to 1 .. 120: what the
// interval box makes of a number it is given.
int intervalFromSwitch(qint32 value);

// Applies the switches to options, in order, later ones overriding earlier
// ones. Each argument is lower-cased (ASCII letters only) for matching;
// the directory of "/d:" is taken as typed. directoryExists decides whether a
// "/d:" text is accepted.
void applySwitches(const QStringList &arguments, StartOptions &options,
                   const std::function<bool(const QString &)> &directoryExists);
