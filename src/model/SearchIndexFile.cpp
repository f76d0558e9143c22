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

// Copies the first `size` bytes of `from` into `to`, its holes left holes: a
// file that is mostly a hole costs its data only. False when the file was
// cut meanwhile.
bool copyAll(int from, int to, qint64 size)
{
    if (::ftruncate(to, off_t(size)) != 0)
        return false;
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole to the end
        off_t end = size;
        if (data < 0) {
            data = at; // holes not told apart: all of it is data
        } else if (const off_t hole = ::lseek(from, data, SEEK_HOLE); hole >= 0) {
            end = std::min<off_t>(hole, size);
        }
        if (data >= size)
            break;
        if (!copyRange(from, to, data, end - data))
            return false;
        at = end;
    }
    struct stat info {};
    return ::fstat(from, &info) == 0 && info.st_size >= size;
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

} // namespace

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
    return fromBytes(view, std::move(keep));
}

std::optional<SearchIndexFile> SearchIndexFile::read(const QString& path, const SoFar& soFar)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > kMaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 size = qint64(info.st_size);
    // The file may be replaced, changed or cut in place while Kavu runs (a
    // restore from a backup): the index reads only a copy of its own.
    auto mapping = std::make_shared<ReadOnlyMapping>();
    const int copy = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy >= 0) {
        if (copyAll(fd, copy, size)) {
            mapping->size = size_t(size);
            mapping->address = ::mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, copy, 0);
        }
        ::close(copy);
    }
    std::optional<SearchIndexFile> file;
    if (mapping->address != MAP_FAILED) {
        ::close(fd);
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
        file = fromBytes(bytes, mapping, std::move(hints), soFar);
        ::madvise(mapping->address, mapping->size, MADV_DONTNEED);
        return file;
    }
    const std::shared_ptr<const QByteArray> bytes = readAll(fd, size);
    ::close(fd);
    if (!bytes)
        return std::nullopt;
    return fromBytes(QByteArrayView(*bytes), bytes, {}, soFar);
}

std::optional<SearchIndexFile> SearchIndexFile::fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                         MeetingSearchIndex::PageHints hints, const SoFar& soFar)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QDataStream in(raw);
    in.setVersion(kStreamVersion);
    char magic[sizeof kMagic] = {};
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    SearchIndexFile file;
    quint32 format = 0;
    qint32 language = 0;
    bool hasTasks = false;
    in >> format;
    if (in.status() != QDataStream::Ok || format != kFormat)
        return std::nullopt;
    in >> language >> file.key.timeZone >> file.key.locale >> hasTasks;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    file.key.language = language;
    if (hasTasks)
        file.tasks = readStamp(in);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > in.device()->bytesAvailable() / kMinMeetingBytes)
        return std::nullopt;
    // Grown as entries are read, never reserved from the count: the bytes
    // behind it may be a hole that costs nothing on disk. The file holds a
    // table, so an identifier that repeats is damage.
    for (quint32 i = 0; i < count; ++i) {
        QString id;
        in >> id;
        const FileStamp stamp = readStamp(in);
        if (in.status() != QDataStream::Ok || file.meetings.contains(id))
            return std::nullopt;
        file.meetings.insert(id, stamp);
    }
    const qint64 at = in.device()->pos();
    if (soFar)
        hints.soFar = [&file, &soFar](const MeetingSearchIndex& part) { soFar(file, part); };
    auto index = MeetingSearchIndex::fromBytes(bytes.sliced(at), std::move(keep), hints);
    if (!index)
        return std::nullopt;
    file.index = std::move(*index);
    return file;
}

} // namespace kavu
