#include "model/SearchIndexFile.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <cstring>

#include <sys/stat.h>

namespace kavu {

namespace {

constexpr char kMagic[8] = {'K', 'A', 'V', 'U', 'S', 'R', 'C', 'H'};
constexpr quint32 kFormat = 1;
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

QByteArray SearchIndexFile::toBytes() const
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
    bytes += index.toBytes();
    return bytes;
}

std::optional<SearchIndexFile> SearchIndexFile::fromBytes(const QByteArray& bytes)
{
    QDataStream in(bytes);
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
    auto index = MeetingSearchIndex::fromBytes(QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at));
    if (!index)
        return std::nullopt;
    file.index = std::move(*index);
    return file;
}

} // namespace kavu
