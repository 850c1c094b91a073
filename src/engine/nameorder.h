#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Sorting 100,000 names with QCollator::compare costs more than reading the
// directories that hold them. Names made of printable ASCII, nearly all
// names that cameras and people give, can be ordered by a table of character
// ranks instead, provided that for these characters the collator compares
// one character at a time: no two of them joined into one letter (Czech
// "ch", Danish "aa", Hungarian "cs"), none expanded or ignored, none told
// apart from its neighbour at the accent level only (Lithuanian "y"). The
// ranks are learnt from the collator and trusted only for the characters
// that pass those checks; for every other name the collator decides.
class NameOrder
{
public:
    explicit NameOrder(const QCollator &collator);

    void sort(QStringList *texts) const;

    // A file name as the file system gives it, kept in records for
    // sortInto(): the ranks of its first characters and its length, then the
    // name ended by a NUL. They are worked out while the name is at hand.
    void appendRecord(std::string *records, const char *name, size_t length) const;
    // paths receives prefix + each name of records decoded, in order. A name
    // that does not decode is left out.
    void sortInto(std::string_view records, const QString &prefix, QStringList *paths);

private:
    static constexpr size_t HeaderSize = sizeof(quint64) + sizeof(quint32) + 1;

    struct RawEntry
    {
        quint64 head; // the ranks of the first eight characters
        quint32 begin; // of the name in the records
        quint32 length;
        quint32 text; // of the decoded name, when the collator needs it
        bool ranked;
    };

    bool learnRanks();
    bool checkRanks(const std::vector<char16_t> &alphabet, std::vector<char16_t> *failing,
                    std::vector<std::pair<char16_t, char16_t>> *failingPairs);
    int compare(QStringView a, QStringView b) const { return m_collator.compare(a, b); }

    template<typename Char>
    bool isRanked(const Char *text, size_t length) const
    {
        if (!m_ranked)
            return false;
        for (size_t i = 0; i < length; ++i) {
            const auto unit = std::make_unsigned_t<Char>(text[i]);
            if (unit >= m_rank.size() || m_rank[unit] == 0)
                return false;
        }
        return true;
    }

    template<typename Char>
    int compareRanked(const Char *a, size_t lengthA, const Char *b, size_t lengthB) const;

    QCollator m_collator;
    std::array<quint8, 256> m_rank{}; // 0: the collator decides
    bool m_ranked = false;
    bool m_everyPrintableRanked = false;
    std::vector<RawEntry> m_entries; // kept from one directory to the next
};
