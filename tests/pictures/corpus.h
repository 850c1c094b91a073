#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

// The shared corpus, reached as the build configured it.
inline QString corpusPath(const QString &relative)
{
    return QStringLiteral(VISTREL_CORPUS "/") + relative;
}

inline QByteArray readCorpusFile(const QString &relative)
{
    QFile file(corpusPath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The inventory's rows of the given formats: each file's path and what it
// must do (SHOW, FAIL or DAMAGED). Empty when the corpus is not there.
inline QList<std::pair<QString, QString>> corpusRows(std::initializer_list<const char *> formats)
{
    QList<std::pair<QString, QString>> rows;
    QFile inventory(corpusPath(QStringLiteral("INVENTORY.tsv")));
    if (!inventory.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    inventory.readLine(); // the column names
    while (!inventory.atEnd()) {
        const QList<QByteArray> fields = inventory.readLine().split('\t');
        if (fields.size() < 5)
            continue;
        for (const char *format : formats)
            if (fields[3] == format)
                rows.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[4])});
    }
    return rows;
}
