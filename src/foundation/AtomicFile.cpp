#include "AtomicFile.h"

#include "ErrorText.h"
#include "Log.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kavu {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// QSaveFile writes through a symbolic link to its target, which may lie
// anywhere: the link itself is replaced by the file instead.
std::expected<void, FileError> replaceLink(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    const auto failed = [&](int code, const QString& raw) { return FileError{ErrorText::file(code, raw, path)}; };
    if (!file.open())
        return std::unexpected(failed(errno, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!write(file) || !file.flush())
        return std::unexpected(failed(errno, file.errorString()));
    if (::fsync(file.handle()) != 0)
        return std::unexpected(failed(errno, systemError(errno)));
    // rename(2) replaces the link, never what it points to.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return std::unexpected(failed(errno, systemError(errno)));
    file.setAutoRemove(false);
    logLine(QStringLiteral("%1 era un enlace simbólico; se guardó en su lugar").arg(QFileInfo(path).fileName()));
    syncFolder(QFileInfo(path).absolutePath());
    return {};
}

} // namespace

std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(path, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); });
}

std::expected<void, FileError> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    if (QFileInfo(path).isSymLink())
        return replaceLink(path, write);
    QSaveFile file(path);
    // Never fall back to writing over the old file in place.
    file.setDirectWriteFallback(false);
    // The user reads a few words on the cause; Qt's text goes to the log.
    const auto failed = [&](int code) { return FileError{ErrorText::file(code, file.errorString(), path)}; };
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(failed(errno));
    if (!write(file)) {
        const FileError why = failed(errno);
        file.cancelWriting();
        return std::unexpected(why);
    }
    if (!file.commit())
        return std::unexpected(failed(errno));
    syncFolder(QFileInfo(path).absolutePath());
    return {};
}

std::expected<void, FileError> moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    int code = errno;
    // Some file systems lack RENAME_NOREPLACE; a hard link refuses to replace
    // too, and works for plain files.
    if (code == EINVAL || code == ENOSYS) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return {};
        }
        code = errno;
    }
    // The user reads a few words on the cause; the system's text goes to the log.
    return std::unexpected(FileError{ErrorText::file(code, systemError(code), from + QStringLiteral(" → ") + to)});
}

} // namespace kavu
