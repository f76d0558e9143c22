/*
 * Moves an item into the Trash in three steps: claim a name with a new info file, write the
 * record, rename the item. A failure after the claim removes the info file again, so that no
 * record stays without its item.
 */
#include "Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace kavu {

std::optional<QString> Trash::move(const QString& path)
{
    const QFileInfo item(path);
    // exists() follows links, so a dangling link needs the second test to be trashed.
    if (!item.exists() && !item.isSymLink())
        return std::nullopt;
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return std::nullopt;
    QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString base = item.fileName();
    for (int n = 1; n < 1000; ++n) {
        // A second "notes.txt" becomes "notes.txt.2", and so on up to ".999".
        const QString name = n == 1 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
        const QString infoPath = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        // The info file claims the name: O_EXCL keeps two trashings apart.
        const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        const QByteArray info = "[Trash Info]\nPath="
            + QUrl::toPercentEncoding(item.absoluteFilePath(), "/") + "\nDeletionDate="
            + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        const QString target = trash + QStringLiteral("/files/") + name;
        // rename() would silently replace an existing file, hence the check before it.
        if (written && !QFileInfo::exists(target)
            && ::rename(QFile::encodeName(item.absoluteFilePath()).constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        QFile::remove(infoPath);
        if (!written)
            return std::nullopt;
        // A target that exists is an item without an info file: the next number is tried.
        if (!QFileInfo::exists(target))
            return std::nullopt; // the rename itself failed (another file system)
    }
    return std::nullopt;
}

} // namespace kavu
