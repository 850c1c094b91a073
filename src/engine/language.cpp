#include "language.h"

#include <QStringList>
#include <QtGlobal>

bool isChineseOfChina(const QString &localeName)
{
    // Drop the encoding and modifier ("zh_CN.UTF-8@pinyin"), then look at
    // the language, the script if any, and the territory.
    QString name = localeName;
    name.truncate(name.indexOf(u'.') >= 0 ? name.indexOf(u'.') : name.size());
    name.truncate(name.indexOf(u'@') >= 0 ? name.indexOf(u'@') : name.size());
    name.replace(u'-', u'_');
    const QStringList parts = name.split(u'_');
    if (parts.size() < 2 || parts.first().compare(u"zh", Qt::CaseInsensitive) != 0)
        return false;
    if (parts.size() == 2)
        return parts[1].compare(u"CN", Qt::CaseInsensitive) == 0;
    return parts.size() == 3 && parts[1].compare(u"Hans", Qt::CaseInsensitive) == 0
        && parts[2].compare(u"CN", Qt::CaseInsensitive) == 0;
}

QString userLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}
