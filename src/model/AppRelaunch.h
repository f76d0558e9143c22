#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace kavu {

class QuitControl;

// Starting Kavu again after a change of interface language.
class AppRelaunch {
public:
    // The shell's command: it waits for `pid` to end, then runs its $0 with
    // its other arguments.
    static QString waitingCommand(qint64 pid);
    // Starts the waiting shell with `launcher` as its $0 and `arguments`
    // after it, never as command text; true when the shell started.
    static bool startWaitingShell(const QString& launcher, qint64 pid, const QStringList& arguments = {});
    // Starts the waiting shell for this process, allows the quit and asks
    // the application to end; without a shell seam the event loop quits.
    // The new process opens again the windows open now.
    static void relaunch(QuitControl* quit, const QString& launcher = defaultLauncher());

    // The windows open now, by scene name; the shell sets it.
    static std::function<QStringList()> openWindows;
    // Where an open window stands on screen (its frame's top left corner),
    // so the new process puts it back there; the shell sets it.
    static std::function<std::optional<QPoint>(const QString& window)> windowPlace;
    // The argument that asks a new process to open a window, and the
    // windows a command line asks for.
    static QString reopenArgument(const QString& window);
    static QStringList windowsToReopen(const QStringList& arguments);
    // Where a command line asks a reopened window to stand, if it says.
    static QString reopenPlaceArgument(const QString& window, QPoint place);
    static std::optional<QPoint> reopenPlace(const QStringList& arguments, const QString& window);
    // KAVU_LAUNCHER, else this executable.
    static QString defaultLauncher();
};

} // namespace kavu
