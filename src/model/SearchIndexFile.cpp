#include "model/SearchIndexFile.h"

#include "insights/ReadOnlyMapping.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <cerrno>

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavu {

namespace {

constexpr char kMagic[8] = {'K', 'A', 'V', 'U', 'S', 'R', 'C', 'H'};
constexpr quint32 kFormat = 2;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

void writeStamp(QDataStream& out, const FileStamp& stamp)
{
    out << stamp.size << stamp.modified << stamp.inode;
}

FileStamp readStamp(QDataStream& in)
{
    FileStamp stamp;
    in >> stamp.size >> stamp.modified >> stamp.inode;
    return stamp;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     quint64(info.st_ino)};
}

std::optional<FileStamp> FileStamp::ofOrMissing(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::optional<FileStamp>(missing()) : std::nullopt;
    return of(path);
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
        out << kFormat << qint32(language) << bool(tasks);
        if (tasks)
            writeStamp(out, *tasks);
        out << quint32(meetings.size());
        for (auto it = meetings.cbegin(); it != meetings.cend(); ++it) {
            out << it.key();
            writeStamp(out, *it);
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    auto mapping = std::make_shared<ReadOnlyMapping>();
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        mapping->size = size_t(info.st_size);
        // The file is only ever replaced whole, so the mapped one stays as checked.
        mapping->address = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (mapping->address == MAP_FAILED)
        return std::nullopt;
    const QByteArrayView bytes(static_cast<const char*>(mapping->address), qsizetype(mapping->size));
    // Checking reads every page: each stretch's are brought in with one call
    // (far faster than a fault each) and let go once it is checked, so the
    // check never holds the whole file. A query brings back from the page
    // cache what it reads.
    MeetingSearchIndex::PageHints hints{
        .before = [](QByteArrayView stretch) { advisePages(stretch, MADV_POPULATE_READ); },
        .after = [](QByteArrayView stretch) { advisePages(stretch, MADV_DONTNEED); },
        .mapped = true,
        .soFar = {},
    };
    std::optional<SearchIndexFile> file = fromBytes(bytes, mapping, std::move(hints), soFar);
    ::madvise(mapping->address, mapping->size, MADV_DONTNEED);
    return file;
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
    in >> format >> language >> hasTasks;
    if (in.status() != QDataStream::Ok || format != kFormat)
        return std::nullopt;
    file.language = language;
    if (hasTasks)
        file.tasks = readStamp(in);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > in.device()->bytesAvailable())
        return std::nullopt;
    file.meetings.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString id;
        in >> id;
        const FileStamp stamp = readStamp(in);
        file.meetings.insert(id, stamp);
    }
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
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
