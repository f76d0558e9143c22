#pragma once

#include <QString>
#include <QtGlobal>

namespace kavu {

class QuitControl;

// Starting Kavu again after a change of interface language.
class AppRelaunch {
public:
    // The shell's command: it waits for `pid` to end, then runs its $0.
    static QString waitingCommand(qint64 pid);
    // Starts the waiting shell with `launcher` as its $0, never as command
    // text; true when the shell started.
    static bool startWaitingShell(const QString& launcher, qint64 pid);
    // Starts the waiting shell for this process, allows the quit and asks
    // the application to end; without a shell seam the event loop quits.
    static void relaunch(QuitControl* quit, const QString& launcher = defaultLauncher());
    // KAVU_LAUNCHER, else this executable.
    static QString defaultLauncher();
};

} // namespace kavu
