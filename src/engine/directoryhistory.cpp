#include "directoryhistory.h"

#include <algorithm>

void DirectoryHistory::seed(const QString &start, const QStringList &roots)
{
    m_entries.clear();
    insertInOrder(start);
    for (const QString &root : roots)
        insertInOrder(root);
}

void DirectoryHistory::take(const QString &directory)
{
    const QStringList old = std::exchange(m_entries, {});
    insertInOrder(directory);
    for (const QString &entry : old)
        if (!m_entries.contains(entry))
            insertInOrder(entry);
}

void DirectoryHistory::insertInOrder(const QString &directory)
{
    const auto before = [this](const QString &a, const QString &b) {
        const int order = m_collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    };
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), directory, before), directory);
}
