#pragma once

// A private home for starting the real kavu program from a test or a
// benchmark: data, settings, caches and the runtime folder in it, no session
// bus or sound server to reach, telemetry off, the start-up trace on, off
// screen (where no tray host exists, so the library window opens at start).
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace kavu::test {

// Makes the home's folders; the data folder is `home`/data/Kavu.
inline bool makeQuietHome(const QString& home)
{
    for (const char* folder : {"data/Kavu", "config", "cache", "run"})
        if (!QDir().mkpath(home + u'/' + QString::fromLatin1(folder)))
            return false;
    // The runtime folder must be the user's alone.
    return QFile::setPermissions(home + QStringLiteral("/run"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The environment the program is started with.
inline QProcessEnvironment quietHomeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home + QStringLiteral("/no-sound-server"));
    env.insert(QStringLiteral("KAVU_ROOT"), QStringLiteral("1"));
    env.insert(QStringLiteral("KAVU_STARTUP_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return env;
}

} // namespace kavu::test
