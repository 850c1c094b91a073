#include "directorylister.h"

#include "filename.h"
#include "filedescriptor.h"
#include "nameorder.h"
#include "picturekinds.h"


#include <algorithm>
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

// Every name of the tree passes here.
template<typename Char>
bool endsWithPictureExtension(const Char *name, size_t length)
{
    return pictureKindOfName(name, length) != PictureKind::Unknown;
}

// ---------------------------------------------------------------------------
// What a scan remembers

// The scan's two tables below hold one entry per folder and are reached on
// every folder: open addressing with linear probing over a power-of-two
// number of slots, grown at half full. In their place std::unordered_set
// and QHash made a rescan of 100,000 files in 5,000 folders 10 % slower
// (bench_scan: 76 against 69 ms, the bare walk 45 ms).
template<typename Slot>
class ProbedSlots
{
public:
    // The slot of a key with this hash: the one that holds it, or else the
    // free one where it goes. grow() must have made room for it.
    template<typename Holds>
    Slot *find(size_t hash, const Holds &holds)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].used() && !holds(m_slots[i]))
            i = (i + 1) & mask;
        return &m_slots[i];
    }

    bool empty() const { return m_slots.empty(); }

    // Makes room for entries in all at half full, keeping the used slots
    // that keep(slot) accepts; returns how many it kept.
    template<typename Keep>
    size_t rebuild(size_t entries, const Keep &keep)
    {
        size_t size = std::max<size_t>(1024, m_slots.size());
        while (entries * 2 > size)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(m_slots);
        size_t kept = 0;
        for (const Slot &slot : old) {
            if (slot.used() && keep(slot)) {
                *find(slot.hash(), [](const Slot &) { return false; }) = slot;
                ++kept;
            }
        }
        return kept;
    }
    void grow(size_t entries)
    {
        if (entries * 2 > m_slots.size())
            rebuild(entries, [](const Slot &) { return true; });
    }

private:
    std::vector<Slot> m_slots;
};

struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &) const = default;
};

// The directories reached in a scan.
class FileIdSet
{
public:
    // False if id was there already.
    bool insert(const FileId &id)
    {
        m_slots.grow(m_count + 1);
        Slot *slot = m_slots.find(hashOf(id), [&](const Slot &s) { return s.id == id; });
        if (slot->used())
            return false;
        *slot = {id, true};
        ++m_count;
        return true;
    }

    // Rare (a directory that failed half-way), so the set is rebuilt.
    void erase(std::vector<FileId> ids)
    {
        const auto before = [](const FileId &a, const FileId &b) {
            return a.device != b.device ? a.device < b.device : a.inode < b.inode;
        };
        std::sort(ids.begin(), ids.end(), before);
        m_count = m_slots.rebuild(m_count, [&](const Slot &slot) {
            return !std::binary_search(ids.begin(), ids.end(), slot.id, before);
        });
    }

private:
    struct Slot
    {
        FileId id{};
        bool taken = false;
        bool used() const { return taken; }
        size_t hash() const { return hashOf(id); }
    };

    static size_t hashOf(const FileId &id)
    {
        return size_t((quint64(id.inode) ^ (quint64(id.device) << 29)) * 0x9e3779b97f4a7c15ULL >> 20);
    }

    ProbedSlots<Slot> m_slots;
    size_t m_count = 0;
};

// Where the picture records that subdirectories() read for each directory
// lie in the scan's buffer, by directory path, until they are taken. The
// hash covers the end of a path, where the paths of one scan differ.
class SeenPictures
{
public:
    void put(const QString &directory, size_t begin, size_t end)
    {
        m_slots.grow(m_count + 1);
        const size_t hash = hashOf(directory);
        Slot *slot = find(directory, hash);
        if (!slot->used()) {
            *slot = {directory, hash};
            ++m_count;
        }
        slot->begin = begin;
        slot->end = end;
    }

    // False if directory was not read, or its records were taken already.
    bool take(const QString &directory, size_t *begin, size_t *end)
    {
        if (m_slots.empty())
            return false;
        Slot *slot = find(directory, hashOf(directory));
        if (!slot->used() || slot->begin == Taken)
            return false;
        *begin = slot->begin;
        *end = slot->end;
        slot->begin = Taken;
        return true;
    }

private:
    static constexpr size_t Taken = ~size_t(0);

    struct Slot
    {
        QString directory;
        size_t hashValue = 0;
        size_t begin = 0;
        size_t end = 0;
        bool used() const { return !directory.isNull(); }
        size_t hash() const { return hashValue; }
    };

    static size_t hashOf(const QString &directory)
    {
        const QStringView tail = QStringView(directory).right(32);
        const std::u16string_view text(tail.utf16(), size_t(tail.size()));
        return std::hash<std::u16string_view>()(text) ^ size_t(directory.size());
    }

    Slot *find(const QString &directory, size_t hash)
    {
        return m_slots.find(hash, [&](const Slot &slot) {
            return slot.hashValue == hash && slot.directory == directory;
        });
    }

    ProbedSlots<Slot> m_slots;
    size_t m_count = 0;
};

// ---------------------------------------------------------------------------
// Reading directories

// O_DIRECTORY makes anything else fail at once: a FIFO would otherwise wait
// for a writer.
FileDescriptor openDirectory(const QString &directory)
{
    return FileDescriptor(::open(encodeFileName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
                if (!reached.insert(id))
                    continue;
                reachedByRead.push_back(id);
                directories->append(decodeFileName(QByteArrayView(name, qsizetype(length))));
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
