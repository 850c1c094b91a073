#include "directorylister.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that is not valid in the file name encoding decodes with
// replacement characters and could not be opened by the decoded name again,
// so it is left out. An ASCII name decodes to itself, and fromLatin1 says so
// at a third of the cost of the general decoder.
bool decodeName(const char *name, size_t length, QString *decoded)
{
    if (std::all_of(name, name + length, [](char c) { return uchar(c) < 0x80; })) {
        *decoded = QString::fromLatin1(name, qsizetype(length));
        return true;
    }
    *decoded = QFile::decodeName(name);
    return !decoded->contains(QChar::ReplacementCharacter)
        || QFile::encodeName(*decoded) == QByteArrayView(name, qsizetype(length));
}

// Four or five characters from the end, lower-cased: ".jpg" ".bmp" ".emf"
// ".wmf" or ".jpeg". Every name of the tree passes here.
template<typename Char>
bool endsWithPictureExtension(const Char *name, size_t length)
{
    const auto lower = [](Char c) -> quint32 {
        const auto unit = std::make_unsigned_t<Char>(c);
        return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit < 0x80 ? unit : 0xff;
    };
    constexpr auto pack = [](const char (&text)[4]) {
        return quint32(text[0]) << 16 | quint32(text[1]) << 8 | quint32(text[2]);
    };
    if (length < 4)
        return false;
    const Char *tail = name + (length - 4);
    const quint32 last = lower(tail[1]) << 16 | lower(tail[2]) << 8 | lower(tail[3]);
    if (tail[0] == '.')
        return last == pack("jpg") || last == pack("bmp") || last == pack("emf") || last == pack("wmf");
    return length >= 5 && name[length - 5] == '.' && lower(tail[0]) == 'j' && last == pack("peg");
}

// ---------------------------------------------------------------------------
// Name order

constexpr char16_t FirstRanked = 0x20; // space
constexpr char16_t LastRanked = 0x7e;  // tilde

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
    explicit NameOrder(const QCollator &collator)
        : m_collator(collator)
    {
        m_ranked = learnRanks();
    }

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
    std::array<quint8, 128> m_rank{}; // 0: the collator decides
    bool m_ranked = false;
    std::vector<RawEntry> m_entries; // kept from one directory to the next
};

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
    // it weighs by the first, does not sort where its ranks put it: between
    // its neighbours, and equal to the same pair of ranks in other cases.
    for (const char16_t x : alphabet) {
        const int rx = m_rank[x];
        for (const char16_t y : alphabet) {
            const int ry = m_rank[y];
            const std::initializer_list<char16_t> pair{x, y};
            if (compareTexts(pair, {x}) <= 0 || compareTexts(pair, {ofRank(rx), ofRank(ry)}) != 0
                || (rx < top && compareTexts(pair, {ofRank(rx + 1)}) >= 0)
                || (ry < top && compareTexts(pair, {x, ofRank(ry + 1)}) >= 0)
                || (ry > 1 && compareTexts(pair, {x, ofRank(ry - 1)}) <= 0)) {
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

void NameOrder::sort(QStringList *texts) const
{
    struct Entry
    {
        const QString *text;
        bool ranked;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(texts->size()));
    for (const QString &text : std::as_const(*texts))
        entries.push_back({&text, isRanked(QStringView(text).utf16(), size_t(text.size()))});

    std::sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        const QStringView x = *a.text;
        const QStringView y = *b.text;
        const int order = a.ranked && b.ranked
            ? compareRanked(x.utf16(), size_t(x.size()), y.utf16(), size_t(y.size()))
            : compare(x, y);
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
    // first, as the ranks would.
    const bool ranked = isRanked(name, length);
    quint64 head = 0;
    for (size_t i = 0; ranked && i < std::min<size_t>(8, length); ++i)
        head |= quint64(m_rank[uchar(name[i])]) << (56 - 8 * i);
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
            QString name;
            if (!decodeName(bytes + entry.begin, entry.length, &name))
                return true;
            entry.text = quint32(decoded.size());
            decoded.push_back(std::move(name));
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
        QChar *out = std::copy(prefix.cbegin(), prefix.cend(), path.data());
        std::transform(bytes + entry.begin, bytes + entry.begin + entry.length, out,
                       [](char c) { return QLatin1Char(c); });
        paths->append(std::move(path));
    }
}

// ---------------------------------------------------------------------------
// What a scan remembers

struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &) const = default;
};

// The directories reached in a scan, one per folder of the tree: open
// addressing, as a node per entry costs more than the look-ups.
class FileIdSet
{
public:
    // False if id was there already.
    bool insert(const FileId &id)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        Slot *slot = find(id);
        if (slot->used)
            return false;
        *slot = {id, true};
        ++m_count;
        return true;
    }

    // Rare (a directory that failed half-way), so the set is simply rebuilt.
    void erase(std::vector<FileId> ids)
    {
        const auto before = [](const FileId &a, const FileId &b) {
            return a.device != b.device ? a.device < b.device : a.inode < b.inode;
        };
        std::sort(ids.begin(), ids.end(), before);
        std::vector<Slot> old(m_slots.size());
        old.swap(m_slots);
        m_count = 0;
        for (const Slot &slot : old) {
            if (slot.used && !std::binary_search(ids.begin(), ids.end(), slot.id, before))
                insert(slot.id);
        }
    }

private:
    struct Slot
    {
        FileId id{};
        bool used = false;
    };

    Slot *find(const FileId &id)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t((quint64(id.inode) ^ (quint64(id.device) << 29)) * 0x9e3779b97f4a7c15ULL >> 20) & mask;
        while (m_slots[i].used && !(m_slots[i].id == id))
            i = (i + 1) & mask;
        return &m_slots[i];
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.used)
                *find(slot.id) = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Where the picture names that subdirectories() read for each directory lie
// in the scan's name buffer, by directory path, until they are taken. Open
// addressing again, and a plain hash: Qt's string hash is made to resist
// chosen keys, and these are the user's own folders.
class SeenPictures
{
public:
    void put(const QString &directory, size_t begin, size_t end)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t hash = hashOf(directory);
        Slot *slot = find(directory, hash);
        if (!slot->used) {
            ++m_count;
            *slot = {directory, hash, 0, 0, true, false};
        }
        slot->begin = begin;
        slot->end = end;
        slot->taken = false;
    }

    // False if directory was not read, or its names were taken already.
    bool take(const QString &directory, size_t *begin, size_t *end)
    {
        if (m_slots.empty())
            return false;
        Slot *slot = find(directory, hashOf(directory));
        if (!slot->used || slot->taken)
            return false;
        slot->taken = true;
        *begin = slot->begin;
        *end = slot->end;
        return true;
    }

private:
    struct Slot
    {
        QString directory;
        size_t hash = 0;
        size_t begin = 0;
        size_t end = 0;
        bool used = false;
        bool taken = false;
    };

    static size_t hashOf(const QString &directory)
    {
        const std::u16string_view text(QStringView(directory).utf16(), size_t(directory.size()));
        return std::hash<std::u16string_view>()(text);
    }

    Slot *find(const QString &directory, size_t hash)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].used && (m_slots[i].hash != hash || m_slots[i].directory != directory))
            i = (i + 1) & mask;
        return &m_slots[i];
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        for (Slot &slot : old) {
            if (slot.used)
                *find(slot.directory, slot.hash) = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// ---------------------------------------------------------------------------
// Reading directories

// A descriptor, closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// O_DIRECTORY makes anything else fail at once: a FIFO would otherwise wait
// for a writer.
FileDescriptor openDirectory(const QString &directory)
{
    return FileDescriptor(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool failure(int errorCode, QString *error)
{
    if (error)
        *error = qt_error_string(errorCode);
    return false;
}

} // namespace

bool hasPictureExtension(const QString &fileName)
{
    return endsWithPictureExtension(QStringView(fileName).utf16(), size_t(fileName.size()));
}

struct DirectoryLister::State
{
    explicit State(const QCollator &collator)
        : order(collator)
    {
    }

    bool read(const QString &directory, QStringList *directories, std::string *pictureRecords, QString *error);

    NameOrder order;
    FileIdSet reached;
    std::vector<FileId> reachedByRead;
    // The records of the picture names that subdirectories() saw: one buffer
    // for the whole scan.
    std::string seenNames;
    SeenPictures seenPictures;
    std::string namesRead; // of a directory that pictures() reads itself
    // getdents64 into one buffer for the whole scan: readdir() would allocate
    // one per directory, which costs more than the reading in a tree of small
    // folders.
    std::vector<char> entries = std::vector<char>(32 * 1024);
};

// One pass over directory; picture names are kept as records (see NameOrder)
// so that most are converted only once they are sorted. Directories are
// looked for, and marked reached, only when directories is given.
bool DirectoryLister::State::read(const QString &directory, QStringList *directories,
                                  std::string *pictureRecords, QString *error)
{
    const FileDescriptor dir = openDirectory(directory);
    if (dir.get() < 0)
        return failure(errno, error);
    reachedByRead.clear();

    for (;;) {
        const ssize_t filled = ::getdents64(dir.get(), entries.data(), entries.size());
        if (filled == 0)
            return true;
        if (filled < 0) {
            const int errorCode = errno;
            reached.erase(reachedByRead);
            return failure(errorCode, error);
        }
        for (ssize_t offset = 0; offset < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.') // hidden, and "." and ".."
                continue;
            const size_t length = std::strlen(name);
            const bool pictureName = endsWithPictureExtension(name, length);

            // The entry type spares a stat for plain files; links are
            // followed, and a directory's device and inode tell whether it
            // was reached. The inode in the entry would not do: a mount
            // point's is that of the directory under it.
            unsigned char type = entry->d_type;
            struct stat status;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (!directories && !pictureName)
                    continue;
                if (::fstatat(dir.get(), name, &status, 0) != 0) // a broken link, or gone since
                    continue;
                type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
            } else if (type == DT_DIR) {
                if (!directories || ::fstatat(dir.get(), name, &status, 0) != 0)
                    continue;
            }

            if (type == DT_REG && pictureName) {
                order.appendRecord(pictureRecords, name, length);
            } else if (type == DT_DIR && directories) {
                const FileId id{status.st_dev, status.st_ino};
                QString decoded;
                if (!decodeName(name, length, &decoded) || !reached.insert(id))
                    continue;
                reachedByRead.push_back(id);
                directories->append(std::move(decoded));
            }
        }
    }
}

DirectoryLister::DirectoryLister(const QCollator &collator)
    : d(std::make_unique<State>(collator))
{
}

DirectoryLister::~DirectoryLister() = default;

bool DirectoryLister::enterRoot(const QString &directory, QString *error)
{
    const FileDescriptor dir = openDirectory(directory);
    struct stat status;
    if (dir.get() < 0 || ::fstat(dir.get(), &status) != 0)
        return failure(errno, error);
    d->reached.insert(FileId{status.st_dev, status.st_ino});
    return true;
}

bool DirectoryLister::subdirectories(const QString &directory, QStringList *names, QString *error)
{
    names->clear();
    const size_t begin = d->seenNames.size();
    if (!d->read(directory, names, &d->seenNames, error)) {
        d->seenNames.resize(begin);
        names->clear();
        return false;
    }
    d->seenPictures.put(directory, begin, d->seenNames.size());
    return true;
}

bool DirectoryLister::pictures(const QString &directory, QStringList *names, QString *error)
{
    names->clear();
    return appendPictures(directory, QString(), names, error);
}

bool DirectoryLister::appendPictures(const QString &directory, const QString &prefix, QStringList *paths,
                                     QString *error)
{
    size_t begin = 0;
    size_t end = 0;
    if (d->seenPictures.take(directory, &begin, &end)) {
        d->order.sortInto(std::string_view(d->seenNames).substr(begin, end - begin), prefix, paths);
        return true;
    }
    d->namesRead.clear();
    if (!d->read(directory, nullptr, &d->namesRead, error))
        return false;
    d->order.sortInto(d->namesRead, prefix, paths);
    return true;
}

void DirectoryLister::sort(QStringList *texts) const
{
    d->order.sort(texts);
}
