/*
 * Decides at launch whether this process stays or yields to a copy that started earlier. check()
 * keeps a file of live copies, one "pid start-time" pair per line, and rewrites it under an
 * exclusive lock, so two simultaneous starts see each other in turn. A later copy hands its
 * messages to the earlier one through a socket beside the lock file and reports that it should
 * yield.
 */
#include "RunningInstance.h"

#include "foundation/Log.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kavu {

// Orders copies by start time, then by process id on a tie: pid 120 comes before pid 130 when both
// started at 500. An unknown start time counts as 0 and so sorts first.
bool RunningInstance::startedBefore(const Entry& a, const Entry& b)
{
    const quint64 aStart = a.startTime.value_or(0);
    const quint64 bStart = b.startTime.value_or(0);
    if (aStart == bStart)
        return a.pid < b.pid;
    return aStart < bStart;
}

std::optional<quint64> RunningInstance::startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips ") " so that the list begins at field 3; field 22 is therefore index 22 - 3 = 19.
    // Zombie (Z) and dead (X) processes are reported as not running.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is the state (field 3); the start time is field 22.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields[19].toULongLong(&ok);
    return ok ? std::optional(start) : std::nullopt;
}

QString RunningInstance::applicationId()
{
    return QGuiApplication::desktopFileName();
}

QString RunningInstance::lockPath(const QString& runtimeFolder, const QString& appId)
{
    return runtimeFolder + QLatin1Char('/') + appId + QStringLiteral(".lock");
}

QString RunningInstance::socketPath(const QString& runtimeFolder, const QString& appId)
{
    return runtimeFolder + QLatin1Char('/') + appId + QStringLiteral(".socket");
}

QString RunningInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    // The fallback is separate for each user, such as /tmp/kavu-1000 for user id 1000.
    const QString own = QDir::tempPath() + QStringLiteral("/kavu-%1").arg(::getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}

RunningInstance::Outcome RunningInstance::check(const QString& runtimeFolder, const QString& appId,
                                                const QStringList& messages, std::optional<Entry> self)
{
    if (appId.isEmpty())
        return Outcome::noCheck;
    const Entry me = self.value_or(Entry{QCoreApplication::applicationPid(), startTimeOf(QCoreApplication::applicationPid())});

    const QByteArray path = QFile::encodeName(lockPath(runtimeFolder, appId));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        logWarning(QStringLiteral("single-instance lock %1 cannot be opened; starting anyway").arg(QString::fromLocal8Bit(path)));
        return Outcome::stay;
    }
    ::flock(fd, LOCK_EX);
    QFile file;
    // DontCloseHandle keeps the descriptor, and with it the lock, past file.close(); it is
    // released explicitly once the new list is flushed.
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        return Outcome::stay;
    }
    // Only copies still alive with the start time they wrote count; a lock
    // left by a dead process, or a reused process id, is dropped.
    QList<Entry> others;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        // Text that is not a number becomes 0 and is dropped by the next test.
        Entry entry{parts[0].toLongLong(), parts[1].toULongLong()};
        if (entry.pid <= 0 || entry.pid == me.pid)
            continue;
        const auto live = startTimeOf(entry.pid);
        if (!live || *live != entry.startTime)
            continue;
        others << entry;
    }
    QByteArray rewritten;
    for (const Entry& entry : std::as_const(others))
        rewritten += QByteArray::number(entry.pid) + ' ' + QByteArray::number(entry.startTime.value_or(0)) + '\n';
    // This process is listed even if it yields below; once it has ended, the next start drops its
    // line.
    rewritten += QByteArray::number(me.pid) + ' ' + QByteArray::number(me.startTime.value_or(0)) + '\n';
    file.resize(0);
    // Reading left the position at the old end; writing from there would put a gap before the
    // list.
    file.seek(0);
    file.write(rewritten);
    file.flush();
    file.close();
    ::flock(fd, LOCK_UN);
    ::close(fd);

    // The lock is already released, so waiting on the socket does not hold up other starts. One
    // earlier copy is enough to yield.
    for (const Entry& entry : std::as_const(others)) {
        if (!startedBefore(entry, me))
            continue;
        // The older copy may still be starting: give its socket a moment.
        const QString socket = socketPath(runtimeFolder, appId);
        // One 3000 ms allowance covers all messages together, though each is tried at least once.
        // A message still unsent after that is given up, and the result is yield all the same.
        QElapsedTimer waited;
        waited.start();
        for (const QString& message : messages) {
            while (!SingleInstance::send(socket, message, 1000) && waited.elapsed() < 3000)
                QThread::msleep(100);
        }
        return Outcome::yield;
    }
    return Outcome::stay;
}

} // namespace kavu
