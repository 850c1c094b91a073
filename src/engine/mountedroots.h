#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A mounted file system, as the roots offered for playing see it.
struct MountedVolume
{
    QString rootPath;
    QString fileSystemType;
    QString device;
    bool ready = true;
};

// The roots offered for playing after the start directory: "/"
// and the root of every ready, real file system (a device, or a network or
// user file system; not proc, sysfs, cgroup and the like), in path order,
// each once.
QStringList offeredRoots(const std::vector<MountedVolume> &volumes);

// The same, for the mounts of this machine.
QStringList mountedRoots();
