/*
 * Restarts the application by leaving a detached shell behind that waits for this process to end
 * and then runs the launcher. Open windows and their places travel to the new process as
 * command-line arguments, and the functions that write those arguments sit beside the ones that
 * read them back. The two static hooks may be unset, in which case no windows or no places are
 * passed.
 */
#include "AppRelaunch.h"

#include "QuitControl.h"
#include "foundation/AppLocation.h"

#include <QCoreApplication>
#include <QProcess>

namespace kavu {

namespace {
const QString kReopen = QStringLiteral("--reopen=");
const QString kReopenAt = QStringLiteral("--reopen-at=");
} // namespace

std::function<QStringList()> AppRelaunch::openWindows;
std::function<std::optional<QPoint>(const QString&)> AppRelaunch::windowPlace;

QString AppRelaunch::waitingCommand(qint64 pid)
{
    // Signal 0 delivers nothing and just tests that the process exists, so the loop polls every
    // 0.2 s until it is gone. exec then replaces the shell with the launcher, and the quotes keep
    // arguments with spaces whole.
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
    // A bare "--reopen=" names no window and is skipped. "--reopen-at=" does not match either,
    // since '-' stands where this prefix has '='.
    for (const QString& argument : arguments)
        if (argument.startsWith(kReopen) && argument.size() > kReopen.size())
            windows << argument.mid(kReopen.size());
    return windows;
}

QString AppRelaunch::reopenPlaceArgument(const QString& window, QPoint place)
{
    // A window "main" at (40, -8) gives "--reopen-at=main:40,-8", the form reopenPlace() parses.
    return kReopenAt + window + QLatin1Char(':') + QString::number(place.x()) + QLatin1Char(',')
           + QString::number(place.y());
}

std::optional<QPoint> AppRelaunch::reopenPlace(const QStringList& arguments, const QString& window)
{
    // The colon belongs to the prefix so that a search for "main" does not match an argument for
    // "main2".
    const QString prefix = kReopenAt + window + QLatin1Char(':');
    for (const QString& argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QStringList parts = argument.mid(prefix.size()).split(QLatin1Char(','));
        bool xOk = false;
        bool yOk = false;
        // Without exactly two parts both flags stay false, so a malformed argument is passed over
        // and a later one for the same window can still answer.
        const int x = parts.size() == 2 ? parts[0].toInt(&xOk) : 0;
        const int y = parts.size() == 2 ? parts[1].toInt(&yOk) : 0;
        if (xOk && yOk)
            return QPoint(x, y);
    }
    return std::nullopt;
}

void AppRelaunch::relaunch(QuitControl* quit, const QString& launcher)
{
    QStringList arguments;
    QStringList places;
    if (openWindows)
        for (const QString& window : openWindows()) {
            arguments << reopenArgument(window);
            if (const std::optional<QPoint> place = windowPlace ? windowPlace(window) : std::nullopt)
                places << reopenPlaceArgument(window, *place);
        }
    arguments << places;
    // A shell that does not start only means Kavu is not reopened.
    startWaitingShell(launcher, QCoreApplication::applicationPid(), arguments);
    // The shell is started before this point because it needs this process's id, and quitting must
    // be allowed before terminate() asks for it.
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
