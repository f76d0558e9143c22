#include "AppRelaunch.h"

#include "QuitControl.h"
#include "foundation/AppLocation.h"

#include <QCoreApplication>
#include <QProcess>

namespace kavu {

namespace {
const QString kReopen = QStringLiteral("--reopen=");
} // namespace

std::function<QStringList()> AppRelaunch::openWindows;

QString AppRelaunch::waitingCommand(qint64 pid)
{
    return QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$0\" \"$@\"").arg(pid);
}

bool AppRelaunch::startWaitingShell(const QString& launcher, qint64 pid, const QStringList& arguments)
{
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   QStringList{QStringLiteral("-c"), waitingCommand(pid), launcher} + arguments);
}

QString AppRelaunch::reopenArgument(const QString& window)
{
    return kReopen + window;
}

QStringList AppRelaunch::windowsToReopen(const QStringList& arguments)
{
    QStringList windows;
    for (const QString& argument : arguments)
        if (argument.startsWith(kReopen) && argument.size() > kReopen.size())
            windows << argument.mid(kReopen.size());
    return windows;
}

void AppRelaunch::relaunch(QuitControl* quit, const QString& launcher)
{
    QStringList arguments;
    if (openWindows)
        for (const QString& window : openWindows())
            arguments << reopenArgument(window);
    // A shell that does not start only means Kavu is not reopened.
    startWaitingShell(launcher, QCoreApplication::applicationPid(), arguments);
    if (quit) {
        quit->setAllowsQuit(true);
        quit->terminate();
    } else {
        QCoreApplication::quit();
    }
}

QString AppRelaunch::defaultLauncher()
{
    return AppLocation::launcher();
}

} // namespace kavu
