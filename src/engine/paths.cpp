#include "paths.h"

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
