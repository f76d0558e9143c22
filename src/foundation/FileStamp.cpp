/*
 * Takes stamps with stat(2), which follows symbolic links: a link gets the stamp of its target.
 */
#include "foundation/FileStamp.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace kavu {

FileStamp FileStamp::of(const struct stat& info)
{
    // Seconds are widened before the product, so 2 s and 5 ns give 2000000005.
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec, quint64(info.st_ino)};
}

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return of(info);
}

std::optional<FileStamp> FileStamp::ofOrMissing(const QString& path)
{
    struct stat info {};
    // Only ENOENT counts as missing; other failures, such as EACCES, give nothing.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::optional<FileStamp>(missing()) : std::nullopt;
    return of(info);
}

} // namespace kavu
