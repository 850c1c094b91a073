#pragma once

#include "picture.h"
#include "pictureloader.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QTest>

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

// The rows of the given formats: of INVENTORY.tsv, and of the newer kinds'
// INVENTORY-modern.tsv (whose JPEGs, the colour set, follow another rule):
// each file's path and what it must do (SHOW, FAIL, or either: DAMAGED,
// EITHER). Empty when the corpus is not there.
inline QList<std::pair<QString, QString>> corpusRows(std::initializer_list<const char *> formats,
                                                    std::initializer_list<const char *> modernFormats = {})
{
    QList<std::pair<QString, QString>> rows;
    const auto read = [&rows](const char *name, std::initializer_list<const char *> wanted) {
        QFile inventory(corpusPath(QString::fromLatin1(name)));
        if (!inventory.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        inventory.readLine(); // the column names
        while (!inventory.atEnd()) {
            const QList<QByteArray> fields = inventory.readLine().split('\t');
            if (fields.size() < 5)
                continue;
            for (const char *format : wanted)
                if (fields[3] == format)
                    rows.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[4])});
        }
    };
    read("INVENTORY.tsv", formats);
    read("INVENTORY-modern.tsv", modernFormats);
    return rows;
}

// The columns path and expect, and a row for each file of the formats;
// false when the corpus is not there (the caller skips).
inline bool addCorpusRows(std::initializer_list<const char *> formats,
                          std::initializer_list<const char *> modernFormats = {})
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expect");
    const auto rows = corpusRows(formats, modernFormats);
    for (const auto &[path, expect] : rows)
        QTest::newRow(qPrintable(path)) << path << expect;
    return !rows.isEmpty();
}

// What a load of a corpus file must give: SHOW must load, FAIL must fail,
// DAMAGED and EITHER may do either, and a failure always says why. Empty when it does
// what it must, else what went wrong.
inline QString corpusVerdict(const QString &expect, const LoadResult &result)
{
    if (result.ok() && !result.error.isEmpty())
        return QStringLiteral("a loaded picture carries an error");
    if (!result.ok() && result.error.isEmpty())
        return QStringLiteral("a failure without a reason");
    if (expect == QLatin1String("SHOW") && !result.ok())
        return QStringLiteral("a file the corpus marks SHOW failed: ") + result.error;
    if (expect == QLatin1String("FAIL") && result.ok())
        return QStringLiteral("a file the corpus marks FAIL loaded");
    return {};
}

// How many files of each expectation loaded and failed, printed at the end.
class CorpusTally
{
public:
    void count(const QString &expect, bool loaded) { ++(loaded ? m_counts[expect].first : m_counts[expect].second); }
    void print(const char *what) const
    {
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            qInfo("%s corpus %s: %d loaded, %d failed", what, qPrintable(it.key()), it.value().first,
                  it.value().second);
    }

private:
    QMap<QString, std::pair<int, int>> m_counts;
};

// The test function of a corpus table: loads the row's file, counts it,
// hands a picture that loads to draw (as the slideshow would show it), and
// checks what the load gave against what the corpus says it must.
template <typename Draw>
void checkCorpusRow(CorpusTally &tally, Draw draw)
{
    QFETCH(QString, path);
    QFETCH(QString, expect);

    const LoadResult result = loadPictureFile(corpusPath(path));
    tally.count(expect, result.ok());
    if (result.ok()) {
        QVERIFY(!result.picture->naturalSize().isEmpty());
        draw(*result.picture);
    }
    const QString verdict = corpusVerdict(expect, result);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}
