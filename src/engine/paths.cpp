#include "paths.h"

#include "filename.h"
#include "picturekinds.h"

#include <QDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

QString StripTrailingDelimiter(const QString &directory)
{
    if (directory.endsWith(u'/'))
        return directory.left(directory.size() - 1);
    return directory;
}

QString joinPath(const QString &directory, const QString &name)
{
    return StripTrailingDelimiter(directory) + u'/' + name;
}

bool isDirectory(const QString &path)
{
    struct stat status;
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isPictureFile(const QString &path)
{
    struct stat status;
    return pictureKindOfName(path.utf16(), size_t(path.size())) != PictureKind::Unknown
        && ::stat(encodeFileName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

namespace {

QString homeOfUser(const QString &name)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd *found = nullptr;
    if (::getpwnam_r(encodeFileName(name).constData(), &entry, buffer.data(), buffer.size(), &found) != 0
        || !found || !found->pw_dir)
        return QString();
    return decodeFileName(found->pw_dir);
}

} // namespace

QString expandHome(const QString &typed)
{
    if (!typed.startsWith(u'~'))
        return typed;
    const qsizetype slash = typed.indexOf(u'/');
    const QString name = typed.mid(1, slash < 0 ? -1 : slash - 1);
    const QString home = name.isEmpty() ? QDir::homePath() : homeOfUser(name);
    if (home.isEmpty())
        return typed;
    return slash < 0 ? home : StripTrailingDelimiter(home) + typed.mid(slash);
}
