#include "RegularFile.h"

#include "AppLanguage.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavu {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Opened {
    int fd;
    qint64 size;
};

// Opens without blocking, since a FIFO would wait for a writer, and keeps
// regular files only, checked on what was opened: the name may point
// elsewhere by now.
std::expected<Opened, FileReadFailure> openRegular(const QString& path, int access, const QString& notRegular)
{
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return std::unexpected(FileReadFailure{error == ENOENT || error == ENOTDIR, systemText(error)});
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(FileReadFailure{false, systemText(error)});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(FileReadFailure{false, notRegular});
    }
    return Opened{fd, qint64(info.st_size)};
}

} // namespace

std::expected<void, FileReadFailure> readRegularFile(const QString& path, qint64 limit, QByteArray& bytes,
                                                     qsizetype spare)
{
    const auto opened = openRegular(path, O_RDONLY, QStringLiteral("no es un archivo regular"));
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = opened->fd;
    const auto tooLarge = [&] {
        ::close(fd);
        return std::unexpected(FileReadFailure{false, QStringLiteral("pasa de %1 bytes").arg(limit)});
    };
    if (opened->size > limit)
        return tooLarge();
    // Within the buffer's capacity nothing is allocated: a reused buffer
    // spares threads the allocator's locks and page faults on every file.
    // One byte more than the size shows a file that grew since.
    qsizetype capacity = qsizetype(opened->size) + 1;
    bytes.reserve(capacity + spare);
    bytes.resize(capacity);
    qsizetype total = 0;
    for (;;) {
        if (total == capacity) {
            // Grown since its size was taken: read on, up to the limit.
            if (total > limit)
                return tooLarge();
            capacity = qsizetype(std::min<qint64>(qint64(capacity) * 2, limit + 1));
            bytes.reserve(capacity + spare);
            bytes.resize(capacity);
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(capacity - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(FileReadFailure{false, systemText(error)});
        }
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    bytes.resize(total);
    if (total > limit)
        return std::unexpected(FileReadFailure{false, QStringLiteral("pasa de %1 bytes").arg(limit)});
    return {};
}

std::expected<qint64, FileReadFailure> openRegularFile(const QString& path, QIODeviceBase::OpenMode mode, QFile& file)
{
    const int access = mode.testFlag(QIODeviceBase::WriteOnly) ? O_RDWR : O_RDONLY;
    const auto opened = openRegular(path, access, kavu::tr("no es un archivo regular"));
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = opened->fd;
    // On a regular file the flag changes nothing more: reads never wait.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(FileReadFailure{false, file.errorString()});
    }
    return opened->size;
}

} // namespace kavu
