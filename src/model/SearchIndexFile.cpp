#include "model/SearchIndexFile.h"

#include "foundation/AppLanguage.h"
#include "insights/ReadOnlyMapping.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavu {

namespace {

constexpr char kMagic[8] = {'K', 'A', 'V', 'U', 'S', 'R', 'C', 'H'};
constexpr quint32 kFormat = 3;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// Far above the index of any library (some hundred megabytes at a thousand
// long meetings): a larger file is no index of ours.
constexpr qint64 kMaxFileSize = qint64(4) << 30;
// An index holds each window's text once, a few words' postings for each
// window, and the minutes in UTF-16: a few times the bytes of the meetings'
// files it is made of, far below this many times.
constexpr qint64 kMeetingBytesMultiple = 16;
// The head, the empty terms and the stamps of a library of few meetings.
constexpr qint64 kLeastMaxSize = qint64(64) << 10;
// A key's texts are names of a time zone and a locale.
constexpr qint64 kMaxKeyTextBytes = 1024;
// Read first, on its own: the head up to the to-dos' stamp fits in it.
constexpr qint64 kHeadBytes = 4096;
// A meeting's entry takes at least its identifier's length and its stamp.
constexpr qint64 kStampBytes = 4 * 8;
constexpr qint64 kMinMeetingBytes = 4 + kStampBytes;

void writeStamp(QDataStream& out, const FileStamp& stamp)
{
    out << stamp.size << stamp.modified << stamp.changed << stamp.inode;
}

FileStamp readStamp(QDataStream& in)
{
    FileStamp stamp;
    in >> stamp.size >> stamp.modified >> stamp.changed >> stamp.inode;
    return stamp;
}

// Copies `length` bytes at `at` of `from` to the same place in `to`; false
// when fewer are there.
bool copyRange(int from, int to, off_t at, off_t length)
{
    loff_t in = at, out = at;
    const off_t end = at + length;
    while (in < end) {
        const ssize_t done = ::copy_file_range(from, &in, to, &out, size_t(end - in), 0);
        if (done > 0)
            continue;
        if (done < 0 && errno == EINTR)
            continue;
        if (done == 0 || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
            return false;
        break; // not between these files: through a buffer
    }
    std::vector<char> buffer;
    while (in < end) {
        buffer.resize(size_t(std::min<off_t>(end - in, off_t(1) << 20)));
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t done = ::pwrite(to, buffer.data() + put, size_t(got - put), out);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            put += done;
            out += done;
        }
        in += got;
    }
    return true;
}

// Whether `fd` has a hole in its first `size` bytes, where the file system
// tells holes apart. A file written whole has none.
bool hasHole(int fd, qint64 size)
{
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    return hole >= 0 && hole < off_t(size);
}

enum class Copied { whole, hole, failed };

// Copies the first `size` bytes of `from` into `to`. A file with a hole is
// not copied: a hole costs nothing on disk but its whole size once read.
Copied copyAll(int from, int to, qint64 size)
{
    if (hasHole(from, size))
        return Copied::hole;
    if (!copyRange(from, to, 0, off_t(size)))
        return Copied::failed;
    struct stat info {};
    if (::fstat(from, &info) != 0 || info.st_size < size)
        return Copied::failed; // cut meanwhile
    // A hole made in the file while it was copied may be shared with the
    // copy: the copy is not used then.
    return hasHole(to, size) ? Copied::failed : Copied::whole;
}

// The first `size` bytes of `fd` in memory; nothing when fewer are there.
std::shared_ptr<const QByteArray> readAll(int fd, qint64 size)
{
    auto bytes = std::make_shared<QByteArray>(qsizetype(size), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const ssize_t got = ::pread(fd, bytes->data() + at, size_t(size - at), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return nullptr;
        at += got;
    }
    return bytes;
}

// Reads a text once its length is known to fit in `maxBytes` and in what
// remains: nothing is sized by a length whose bytes are not there.
bool readText(QDataStream& in, QString& text, qint64 maxBytes)
{
    const QByteArray length = in.device()->peek(4);
    if (length.size() != 4)
        return false;
    const quint32 bytes = qFromBigEndian<quint32>(length.constData());
    if (bytes != 0xFFFFFFFFu && qint64(bytes) > std::min(maxBytes, in.device()->bytesAvailable() - 4))
        return false;
    in >> text;
    return in.status() == QDataStream::Ok;
}

using Unread = SearchIndexFile::Unread;

// Reads the head up to the meetings (format, key, the to-dos' stamp): a file
// of another format or key is refused before anything after it is read.
std::optional<Unread> readHead(QDataStream& in, SearchIndexFile& file, const std::optional<SearchIndexKey>& key)
{
    char magic[sizeof kMagic] = {};
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return Unread::unusable;
    quint32 format = 0;
    qint32 language = 0;
    bool hasTasks = false;
    in >> format;
    if (in.status() != QDataStream::Ok || format != kFormat)
        return Unread::unusable;
    in >> language;
    if (!readText(in, file.key.timeZone, kMaxKeyTextBytes) || !readText(in, file.key.locale, kMaxKeyTextBytes))
        return Unread::unusable;
    in >> hasTasks;
    if (in.status() != QDataStream::Ok)
        return Unread::unusable;
    file.key.language = language;
    if (key && file.key != *key)
        return Unread::otherKey;
    if (hasTasks)
        file.tasks = readStamp(in);
    if (in.status() != QDataStream::Ok)
        return Unread::unusable;
    return std::nullopt;
}

// A file descriptor closed when it goes.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(int fd)
        : fd(fd)
    {
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

qint64 SearchIndexFile::largestFor(qint64 meetingBytes)
{
    return kLeastMaxSize + kMeetingBytesMultiple * std::max<qint64>(meetingBytes, 0);
}

SearchIndexKey SearchIndexKey::current()
{
    return {int(AppLanguage::shown()), QString::fromUtf8(QTimeZone::systemTimeZoneId()), QLocale().name()};
}

std::vector<std::pair<QString, FileStamp>> SearchIndexFile::unchanged(
    const std::vector<std::pair<QString, QString>>& files) const
{
    std::vector<std::pair<QString, FileStamp>> out;
    for (const auto& [id, file] : files) {
        const auto stamp = meetings.constFind(id);
        if (stamp != meetings.cend() && FileStamp::of(file) == *stamp)
            out.emplace_back(id, *stamp);
    }
    return out;
}

QByteArray SearchIndexFile::toBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

bool SearchIndexFile::write(QIODevice& device) const
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out.writeRawData(kMagic, sizeof kMagic);
        out << kFormat << qint32(key.language) << key.timeZone << key.locale << bool(tasks);
        if (tasks)
            writeStamp(out, *tasks);
        out << quint32(meetings.size());
        // In the identifiers' order: a hash's own order differs between two
        // hashes of the same entries, and the same index must write the same
        // bytes.
        QStringList ids = meetings.keys();
        ids.sort();
        for (const QString& id : std::as_const(ids)) {
            out << id;
            writeStamp(out, meetings.value(id));
        }
    }
    return index.write(device, bytes);
}

std::optional<SearchIndexFile> SearchIndexFile::fromBytes(const QByteArray& bytes)
{
    auto keep = std::make_shared<const QByteArray>(bytes);
    const QByteArrayView view(*keep);
    auto file = fromBytes(view, std::move(keep), Wanted{});
    if (!file)
        return std::nullopt;
    return std::move(*file);
}

std::expected<SearchIndexFile, SearchIndexFile::Unread> SearchIndexFile::read(const QString& path)
{
    return read(path, Wanted{});
}

std::expected<SearchIndexFile, SearchIndexFile::Unread> SearchIndexFile::read(const QString& path, const Wanted& wanted,
                                                                              const SoFar& soFar)
{
    const QByteArray name = QFile::encodeName(path);
    const OpenFile file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0)
        return std::unexpected(Unread::unreadable);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected(Unread::unreadable);
    // Refused for what it holds: removed, so that the next start does not
    // pay for it again. Only the file read goes, not one put in its place since.
    const auto refuse = [&](Unread why) -> std::expected<SearchIndexFile, Unread> {
        struct stat now {};
        if (::stat(name.constData(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino)
            ::unlink(name.constData());
        return std::unexpected(why);
    };
    const qint64 size = qint64(info.st_size);
    if (size <= 0 || size > std::min(kMaxFileSize, wanted.maxSize))
        return refuse(Unread::unusable);
    // The head first, on its own: a file of another format or key costs no more.
    {
        QByteArray head(qsizetype(std::min(size, kHeadBytes)), Qt::Uninitialized);
        ssize_t got = -1;
        do
            got = ::pread(file.fd, head.data(), size_t(head.size()), 0);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return std::unexpected(Unread::unreadable);
        head.truncate(qsizetype(got));
        QDataStream in(head);
        in.setVersion(kStreamVersion);
        SearchIndexFile headOnly;
        if (const auto why = readHead(in, headOnly, wanted.key))
            return refuse(*why);
    }
    // The file may be replaced, changed or cut in place while Kavu runs (a
    // restore from a backup): the index reads only a copy of its own.
    auto mapping = std::make_shared<ReadOnlyMapping>();
    const int copy = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy >= 0) {
        const Copied copied = copyAll(file.fd, copy, size);
        if (copied == Copied::whole) {
            mapping->size = size_t(size);
            mapping->address = ::mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, copy, 0);
        }
        ::close(copy);
        if (copied == Copied::hole)
            return refuse(Unread::unusable);
    }
    std::expected<SearchIndexFile, Unread> result = std::unexpected(Unread::unusable);
    if (mapping->address != MAP_FAILED) {
        const QByteArrayView bytes(static_cast<const char*>(mapping->address), qsizetype(mapping->size));
        // Checking reads every page: each stretch's are brought in with one
        // call (far faster than a fault each) and let go once it is checked,
        // so the check never holds the whole file. A query brings back what
        // it reads.
        MeetingSearchIndex::PageHints hints{
            .before = [](QByteArrayView stretch) { advisePages(stretch, MADV_POPULATE_READ); },
            .after = [](QByteArrayView stretch) { advisePages(stretch, MADV_DONTNEED); },
            .mapped = true,
            .soFar = {},
        };
        result = fromBytes(bytes, mapping, wanted, std::move(hints), soFar);
        ::madvise(mapping->address, mapping->size, MADV_DONTNEED);
    } else {
        if (hasHole(file.fd, size))
            return refuse(Unread::unusable);
        const std::shared_ptr<const QByteArray> bytes = readAll(file.fd, size);
        if (!bytes)
            return std::unexpected(Unread::unreadable);
        result = fromBytes(QByteArrayView(*bytes), bytes, wanted, {}, soFar);
    }
    if (!result)
        return refuse(result.error());
    return result;
}

std::expected<SearchIndexFile, SearchIndexFile::Unread> SearchIndexFile::fromBytes(
    QByteArrayView bytes, std::shared_ptr<const void> keep, const Wanted& wanted, MeetingSearchIndex::PageHints hints,
    const SoFar& soFar)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QDataStream in(raw);
    in.setVersion(kStreamVersion);
    SearchIndexFile file;
    if (const auto why = readHead(in, file, wanted.key))
        return std::unexpected(*why);
    const auto unusable = std::unexpected(Unread::unusable);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > in.device()->bytesAvailable() / kMinMeetingBytes)
        return unusable;
    // Grown as entries are read, never reserved from the count. The file
    // holds a table, so an identifier that repeats is damage.
    for (quint32 i = 0; i < count; ++i) {
        QString id;
        if (!readText(in, id, in.device()->bytesAvailable() - 4 - kStampBytes))
            return unusable;
        const FileStamp stamp = readStamp(in);
        if (in.status() != QDataStream::Ok || file.meetings.contains(id))
            return unusable;
        file.meetings.insert(id, stamp);
    }
    const qint64 at = in.device()->pos();
    if (soFar)
        hints.soFar = [&file, &soFar](const MeetingSearchIndex& part) { soFar(file, part); };
    auto index = MeetingSearchIndex::fromBytes(bytes.sliced(at), std::move(keep), hints);
    if (!index)
        return unusable;
    file.index = std::move(*index);
    return file;
}

} // namespace kavu
