/*
 * Finds the application folder, the restart command and helper programs from the environment and
 * the executable's place, looked up anew at each call.
 */
#include "AppLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kavu {

QString AppLocation::folder()
{
    const QString given = qEnvironmentVariable("KAVU_APP_DIR");
    if (given.isEmpty())
        return {};
    const QString resolved = QFileInfo(given).canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist; without the first
    // test the mark would be looked for in the root folder.
    if (resolved.isEmpty() || !QFileInfo::exists(resolved + QLatin1Char('/') + QLatin1String(markName)))
        return {};
    return resolved;
}

QString AppLocation::launcher()
{
    const QString given = qEnvironmentVariable("KAVU_LAUNCHER");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString AppLocation::helper(const QString& name, const QString& fallback)
{
    if (const QString app = folder(); !app.isEmpty()) {
        const QString inFolder = app + QStringLiteral("/bin/") + name;
        if (QFileInfo(inFolder).isExecutable())
            return inFolder;
    }
    // applicationDirPath needs an application object, so before one exists only the folder and the
    // fallback count.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return fallback;
}

} // namespace kavu
