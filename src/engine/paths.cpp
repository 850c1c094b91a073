#include "paths.h"

#include "filename.h"

#include <sys/stat.h>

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
