/*
 * Finds the folder the application runs from, where an empty string means there is none, and
 * restarts an executable through a detached shell.
 */
#include "AppFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace kavu {

QString AppFolder::of(const QString& executablePath)
{
    // canonicalFilePath() is empty for a missing file or a dangling link, which the next test
    // catches.
    const QFileInfo exe(QFileInfo(executablePath).canonicalFilePath());
    if (!exe.exists())
        return {};
    const QString folder = exe.absolutePath();
    if (!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(markName)))
        return {};
    return folder;
}

QString AppFolder::current()
{
    if (const QString folder = AppLocation::folder(); !folder.isEmpty())
        return folder;
    return of(QCoreApplication::applicationFilePath());
}

QString AppFolder::startName()
{
    return QFileInfo(AppLocation::launcher()).fileName();
}

bool AppFolder::relaunchLater(const QString& executable)
{
    // With `sh -c`, the argument after the script becomes $0; quoted, a path with spaces stays one
    // word.
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""), executable});
}

} // namespace kavu
