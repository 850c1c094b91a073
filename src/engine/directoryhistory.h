#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The directories offered to be played again: the start directory, the
// file-system roots and every directory taken since, in the user's order
// ignoring case (exact order between names that differ only in case). The
// history only grows.
class DirectoryHistory
{
public:
    explicit DirectoryHistory(QCollator collator = QCollator()) : m_collator(std::move(collator)) {}

    // Starts over with the start directory and the roots. Duplicates stay:
    // a start directory of "/" is listed twice until a directory is taken.
    void seed(const QString &start, const QStringList &roots);
    // A directory taken joins the history, and every duplicate is merged.
    // Names are compared exactly: "/Pics" and "/pics" are two directories.
    void take(const QString &directory);

    const QStringList &entries() const { return m_entries; }

private:
    void insertInOrder(const QString &directory);

    QCollator m_collator;
    QStringList m_entries;
};
