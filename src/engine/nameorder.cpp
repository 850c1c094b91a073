#include "nameorder.h"

#include "filename.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char16_t FirstRanked = 0x20; // space
constexpr char16_t LastRanked = 0x7e;  // tilde

} // namespace

NameOrder::NameOrder(const QCollator &collator)
    : m_collator(collator)
{
    m_ranked = learnRanks();
    const auto printable = m_rank.begin() + FirstRanked;
    const auto ranked = [](quint8 rank) { return rank != 0; };
    m_everyPrintableRanked = m_ranked && std::all_of(printable, printable + (LastRanked - FirstRanked + 1), ranked);
}

// Learns the ranks of as many printable ASCII characters as the collator
// allows. Characters caught in the checks are left out and the rest is
// checked again: in Czech "ch" is one letter, so c and h are left to the
// collator while a name without them still sorts by the table.
bool NameOrder::learnRanks()
{
    if (m_collator.numericMode() || m_collator.ignorePunctuation())
        return false;
    std::vector<char16_t> alphabet;
    for (char16_t c = FirstRanked; c <= LastRanked; ++c)
        alphabet.push_back(c);
    for (int round = 0; round < 4 && !alphabet.empty(); ++round) {
        std::vector<char16_t> failing;
        std::vector<std::pair<char16_t, char16_t>> failingPairs;
        if (!checkRanks(alphabet, &failing, &failingPairs))
            break;
        if (failing.empty() && failingPairs.empty())
            return true;
        // A failed pair blames one of its two characters: leave out the one
        // blamed most until every pair is accounted for.
        const auto leftOut = [&](char16_t c) { return std::find(failing.begin(), failing.end(), c) != failing.end(); };
        for (;;) {
            std::erase_if(failingPairs, [&](const auto &pair) { return leftOut(pair.first) || leftOut(pair.second); });
            if (failingPairs.empty())
                break;
            std::array<int, 128> blame{};
            for (const auto &[x, y] : failingPairs) {
                ++blame[x];
                if (y != x)
                    ++blame[y];
            }
            failing.push_back(char16_t(std::max_element(blame.begin(), blame.end()) - blame.begin()));
        }
        std::erase_if(alphabet, leftOut);
    }
    m_rank.fill(0);
    return false;
}

// Ranks the characters of alphabet and checks that the collator orders
// texts made of them one character at a time. Returns false if the
// characters are not even ordered; otherwise the characters of a failed
// check go to failing, or to failingPairs when either of two may be the
// cause.
bool NameOrder::checkRanks(const std::vector<char16_t> &alphabet, std::vector<char16_t> *failing,
                           std::vector<std::pair<char16_t, char16_t>> *failingPairs)
{
    const auto compareTexts = [this](std::initializer_list<char16_t> a, std::initializer_list<char16_t> b) {
        return compare(QStringView(a.begin(), qsizetype(a.size())), QStringView(b.begin(), qsizetype(b.size())));
    };

    std::vector<char16_t> singles = alphabet;
    std::stable_sort(singles.begin(), singles.end(),
                     [&](char16_t a, char16_t b) { return compareTexts({a}, {b}) < 0; });

    // firstOfRank[r - 1] is a character of rank r; equal characters (a and A
    // when case is ignored) share a rank.
    m_rank.fill(0);
    std::vector<char16_t> firstOfRank;
    for (size_t i = 0; i < singles.size(); ++i) {
        const int order = i == 0 ? -1 : compareTexts({singles[i - 1]}, {singles[i]});
        if (order > 0)
            return false;
        if (order < 0)
            firstOfRank.push_back(singles[i]);
        m_rank[singles[i]] = quint8(firstOfRank.size());
    }
    const int top = int(firstOfRank.size());
    const auto ofRank = [&](int rank) { return firstOfRank[size_t(rank - 1)]; };

    // A difference at the accent level only is outweighed by any later
    // character (Lithuanian y after i): both neighbours are left out.
    for (int rank = 1; rank < top; ++rank) {
        if (compareTexts({ofRank(rank), ofRank(top)}, {ofRank(rank + 1), ofRank(1)}) >= 0) {
            for (const char16_t c : alphabet) {
                if (m_rank[c] == rank || m_rank[c] == rank + 1)
                    failing->push_back(c);
            }
        }
    }

    // A pair that the collator reads as one unit, or whose second character
    // it weighs by the first, does not sort where its ranks put it. Each pair
    // must equal the same ranks in other cases and sort before the pair with
    // the next second rank; the first of those pairs must follow the first
    // character alone, the last precede the next first character. By
    // transitivity, all texts of one and two characters are then in the
    // order of their ranks.
    for (const char16_t x : alphabet) {
        const int rx = m_rank[x];
        for (const char16_t y : alphabet) {
            const int ry = m_rank[y];
            const std::initializer_list<char16_t> pair{x, y};
            if (compareTexts(pair, {ofRank(rx), ofRank(ry)}) != 0
                || (ry < top && compareTexts(pair, {x, ofRank(ry + 1)}) >= 0)
                || (ry == 1 && compareTexts(pair, {x}) <= 0)
                || (ry == top && rx < top && compareTexts(pair, {ofRank(rx + 1)}) >= 0)) {
                failingPairs->emplace_back(x, y);
            }
        }
    }
    return true;
}

// Equal characters have equal ranks, so the common beginning of two texts
// (often most of them: "IMG_20", a parent path) is skipped eight bytes at a
// time before the table is needed.
template<typename Char>
int NameOrder::compareRanked(const Char *a, size_t lengthA, const Char *b, size_t lengthB) const
{
    const size_t common = std::min(lengthA, lengthB);
    constexpr size_t Step = sizeof(quint64) / sizeof(Char);
    size_t i = 0;
    for (; i + Step <= common; i += Step) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < common; ++i) {
        const int order = int(m_rank[std::make_unsigned_t<Char>(a[i])]) - int(m_rank[std::make_unsigned_t<Char>(b[i])]);
        if (order != 0)
            return order;
    }
    return (lengthA > lengthB) - (lengthA < lengthB);
}

// The paths of a scan share long beginnings: their ranks are spelt out once
// so that comparing two is a memcmp.
void NameOrder::sort(QStringList *texts) const
{
    struct Entry
    {
        const QString *text;
        size_t key; // of its ranks in keys
        bool ranked;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(texts->size()));
    size_t characters = 0;
    for (const QString &text : std::as_const(*texts))
        characters += size_t(text.size());
    std::string keys(characters, '\0');
    size_t next = 0;
    for (const QString &text : std::as_const(*texts)) {
        const char16_t *units = QStringView(text).utf16();
        const size_t length = size_t(text.size());
        const bool ranked = isRanked(units, length);
        entries.push_back({&text, next, ranked});
        if (ranked) {
            for (size_t i = 0; i < length; ++i)
                keys[next + i] = char(m_rank[units[i]]);
            next += length;
        }
    }

    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        const QStringView x = *a.text;
        const QStringView y = *b.text;
        int order;
        if (a.ranked && b.ranked) {
            const size_t common = size_t(std::min(x.size(), y.size()));
            order = common == 0 ? 0 : std::memcmp(keys.data() + a.key, keys.data() + b.key, common);
            if (order == 0)
                order = (x.size() > y.size()) - (x.size() < y.size());
        } else {
            order = compare(x, y);
        }
        return order != 0 ? order < 0 : x < y;
    });

    QStringList sorted;
    sorted.reserve(texts->size());
    for (const Entry &entry : entries)
        sorted.append(*entry.text);
    *texts = std::move(sorted);
}

void NameOrder::appendRecord(std::string *records, const char *name, size_t length) const
{
    // Most names of a folder differ within eight characters, and then one
    // comparison of integers orders them; a shorter name's zeros put it
    // first, as the ranks would. Every picture name passes here once: with
    // every printable character ranked, the rest of a name needs only a
    // range check, which the compiler turns into vector code.
    const auto *bytes = reinterpret_cast<const uchar *>(name);
    const size_t first = std::min<size_t>(length, 8);
    quint64 head = 0;
    bool ranked = m_ranked;
    for (size_t i = 0; i < first; ++i) {
        const quint8 rank = m_rank[bytes[i]];
        ranked = ranked && rank != 0;
        head |= quint64(rank) << (56 - 8 * i);
    }
    if (m_everyPrintableRanked) {
        uchar outside = 0;
        for (size_t i = first; i < length; ++i)
            outside |= uchar(bytes[i] - FirstRanked) > LastRanked - FirstRanked;
        ranked = ranked && !outside;
    } else {
        for (size_t i = first; ranked && i < length; ++i)
            ranked = m_rank[bytes[i]] != 0;
    }
    if (!ranked)
        head = 0;
    const quint32 length32 = quint32(length);
    char header[HeaderSize];
    std::memcpy(header, &head, sizeof head);
    std::memcpy(header + sizeof head, &length32, sizeof length32);
    header[HeaderSize - 1] = ranked;
    records->append(header, HeaderSize);
    records->append(name, length + 1);
}

// Sorting before decoding lets a ranked name be converted once, straight
// into its place in the path.
void NameOrder::sortInto(std::string_view records, const QString &prefix, QStringList *paths)
{
    std::vector<RawEntry> &entries = m_entries;
    entries.clear();
    const char *bytes = records.data();
    bool allRanked = true;
    for (size_t at = 0; at < records.size();) {
        RawEntry entry;
        std::memcpy(&entry.head, bytes + at, sizeof entry.head);
        std::memcpy(&entry.length, bytes + at + sizeof entry.head, sizeof entry.length);
        entry.ranked = bytes[at + HeaderSize - 1];
        entry.begin = quint32(at + HeaderSize);
        entry.text = 0;
        entries.push_back(entry);
        allRanked = allRanked && entry.ranked;
        at = entry.begin + entry.length + 1;
    }

    // A name outside the table is decoded for the collator; a ranked name
    // compared with it is widened for the moment, on the stack if it fits
    // (NAME_MAX is 255 almost everywhere), else decoded as well.
    constexpr size_t Widenable = 256;
    std::vector<QString> decoded;
    if (!allRanked) {
        std::erase_if(entries, [&](RawEntry &entry) {
            if (entry.ranked && entry.length <= Widenable)
                return false;
            entry.ranked = false;
            entry.text = quint32(decoded.size());
            decoded.push_back(decodeFileName(QByteArrayView(bytes + entry.begin, qsizetype(entry.length))));
            return false;
        });
    }
    const auto textOf = [&](const RawEntry &entry, std::array<char16_t, Widenable> *buffer) {
        if (!entry.ranked)
            return QStringView(decoded[entry.text]);
        std::copy(bytes + entry.begin, bytes + entry.begin + entry.length, buffer->begin());
        return QStringView(buffer->data(), qsizetype(entry.length));
    };

    std::sort(entries.begin(), entries.end(), [&](const RawEntry &a, const RawEntry &b) {
        if (a.ranked && b.ranked) {
            if (a.head != b.head)
                return a.head < b.head;
            int order = compareRanked(bytes + a.begin, a.length, bytes + b.begin, b.length);
            if (order == 0) {
                // ASCII bytes compare as their UTF-16 code units do.
                order = std::memcmp(bytes + a.begin, bytes + b.begin, std::min(a.length, b.length));
                if (order == 0)
                    order = (a.length > b.length) - (a.length < b.length);
            }
            return order < 0;
        }
        std::array<char16_t, Widenable> bufferA;
        std::array<char16_t, Widenable> bufferB;
        const QStringView x = textOf(a, &bufferA);
        const QStringView y = textOf(b, &bufferB);
        const int order = compare(x, y);
        return order != 0 ? order < 0 : x < y;
    });

    for (const RawEntry &entry : entries) {
        if (!entry.ranked) {
            paths->append(prefix + decoded[entry.text]);
            continue;
        }
        // A printable ASCII name decodes to itself, one byte to one code
        // unit: widened in place it costs one string per picture, not a
        // decoded name and then a joined path.
        QString path(prefix.size() + qsizetype(entry.length), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(path.data());
        std::memcpy(out, prefix.constData(), size_t(prefix.size()) * sizeof(char16_t));
        out += prefix.size();
        const char *name = bytes + entry.begin;
        for (quint32 i = 0; i < entry.length; ++i)
            out[i] = char16_t(uchar(name[i]));
        paths->append(std::move(path));
    }
}
