#pragma once

// Runs a piece of code in a forked child whose address space is limited to
// what the process holds now plus `headroomMiB`, the way a desktop session
// with a memory limit runs the application: an allocation sized by a damaged
// header ends the child with std::bad_alloc instead of quietly succeeding.
// Returns the child's exit code (0 when the code returned), or -1 with a
// reason when it was killed or could not run. Address-sanitized builds map
// terabytes of shadow memory, so the limit is not available there.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavu::test {

inline constexpr bool memoryLimitAvailable =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

inline int exitCodeUnderMemoryLimit(const std::function<void()>& code, QString* why, long headroomMiB = 512)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no /proc/self/statm");
        return -1;
    }
    const qint64 pages = statm.readLine().split(' ').value(0).toLongLong();
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(headroomMiB) * 1024 * 1024;
    const pid_t child = ::fork();
    if (child < 0) {
        *why = QStringLiteral("fork failed");
        return -1;
    }
    if (child == 0) {
        const rlimit limited{limit, limit};
        if (::setrlimit(RLIMIT_AS, &limited) != 0)
            ::_exit(120);
        code();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        *why = QStringLiteral("waitpid failed");
        return -1;
    }
    if (WIFSIGNALED(status)) {
        *why = QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace kavu::test
