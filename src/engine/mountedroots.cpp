#include "mountedroots.h"

#include <QStorageInfo>

#include <algorithm>

namespace {

// File systems that hold no user files.
bool isPseudo(const QString &type)
{
    static const QStringList pseudo{
        "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs", "devpts",
        "devtmpfs", "efivarfs", "fusectl", "hugetlbfs", "mqueue", "nsfs", "overlay", "proc",
        "pstore", "ramfs", "rpc_pipefs", "securityfs", "squashfs", "sysfs", "tmpfs", "tracefs"};
    return pseudo.contains(type);
}

bool isReal(const MountedVolume &volume)
{
    if (!volume.ready || isPseudo(volume.fileSystemType))
        return false;
    static const QStringList network{"nfs", "nfs4", "cifs", "smb3", "9p", "virtiofs"};
    return volume.device.startsWith(u"/dev/") || network.contains(volume.fileSystemType)
        || volume.fileSystemType.startsWith(u"fuse.");
}

} // namespace

QStringList offeredRoots(const std::vector<MountedVolume> &volumes)
{
    QStringList roots{QStringLiteral("/")};
    for (const MountedVolume &volume : volumes)
        if (isReal(volume) && !roots.contains(volume.rootPath))
            roots.append(volume.rootPath);
    std::sort(roots.begin() + 1, roots.end());
    return roots;
}

QStringList mountedRoots()
{
    std::vector<MountedVolume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes())
        volumes.push_back({storage.rootPath(), QString::fromLatin1(storage.fileSystemType()),
                           QString::fromLocal8Bit(storage.device()), storage.isValid() && storage.isReady()});
    return offeredRoots(volumes);
}
