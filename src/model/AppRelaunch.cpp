#include "AppRelaunch.h"

#include "QuitControl.h"
#include "platform/AutostartLoginItem.h"

#include <QCoreApplication>
#include <QProcess>

namespace kavu {

QString AppRelaunch::waitingCommand(qint64 pid)
{
    return QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$0\"").arg(pid);
}

bool AppRelaunch::startWaitingShell(const QString& launcher, qint64 pid)
{
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), waitingCommand(pid), launcher});
}

void AppRelaunch::relaunch(QuitControl* quit, const QString& launcher)
{
    // A shell that does not start only means Kavu is not reopened.
    startWaitingShell(launcher, QCoreApplication::applicationPid());
    if (quit) {
        quit->setAllowsQuit(true);
        quit->terminate();
    } else {
        QCoreApplication::quit();
    }
}

QString AppRelaunch::defaultLauncher()
{
    return AutostartLoginItem::defaultCommand();
}

} // namespace kavu
