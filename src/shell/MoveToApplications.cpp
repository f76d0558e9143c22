/*
 * Offers to move the application folder into the user's Applications folder and carries the move
 * out. offerIfNeeded() drops out at the first reason not to ask, then asks, installs, repoints the
 * desktop entries, starts the new copy and ends this process, in that order. install() works on a
 * hidden copy beside the destination, so the final name changes hands by renames and an early
 * failure leaves the old copy where it was.
 */
#include "MoveToApplications.h"

#include "AppFolder.h"
#include "Trash.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <unistd.h>

namespace kavu {

namespace {

const QString kDeclinedKey = QStringLiteral("moveToApplicationsDeclined");

// Stops at the first failure and leaves what was copied so far; install() removes it. QFile::copy
// refuses to overwrite, so `to` should be a fresh path.
std::expected<void, QString> copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return std::unexpected(QStringLiteral("cannot make %1").arg(to));
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(entry.filePath());
        // Links are tested first because isDir() is also true for a link to a directory. The
        // iterator does not descend into linked directories.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target))
                return std::unexpected(QStringLiteral("cannot copy the link %1").arg(entry.filePath()));
        } else if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return std::unexpected(QStringLiteral("cannot make %1").arg(target));
        } else if (!QFile::copy(entry.filePath(), target)) {
            return std::unexpected(QStringLiteral("cannot copy %1").arg(entry.filePath()));
        }
    }
    return {};
}

} // namespace

MoveToApplications::Context MoveToApplications::current()
{
    Context context;
    context.appFolder = AppFolder::current();
    context.executableName = AppFolder::startName();
    context.home = QDir::homePath();
    context.relaunch = &AppFolder::relaunchLater;
    // _exit runs no destructors or exit handlers, so anything worth keeping must be written before
    // this is called.
    context.exitNow = [] { ::_exit(0); };
    return context;
}

// Both prefixes end in a slash, so with home /home/u the path /home/u/Applications2/Kavu does not
// match. A folder must be passed with its own trailing slash to match when it is the Applications
// folder itself.
bool MoveToApplications::isInApplications(const QString& path, const QString& home)
{
    if (path.startsWith(QStringLiteral("/Applications/")))
        return true;
    return path.startsWith(QDir(home).filePath(QStringLiteral("Applications")) + QLatin1Char('/'));
}

void MoveToApplications::offerIfNeeded(Settings& settings, MoveAlerts& alerts, const Context& context)
{
    if (context.appFolder.isEmpty())
        return;
    // Resolves links, so a folder reached through a link is judged by its real place. The result
    // is empty when the folder does not exist, which ends the offer.
    const QString folder = QFileInfo(context.appFolder).canonicalFilePath();
    if (folder.isEmpty() || isInApplications(folder + QLatin1Char('/'), context.home))
        return;
    if (settings.boolValue(kDeclinedKey, false))
        return;
    // A "no" that cannot be kept would bring the question back at every start.
    if (settings.readOnlyReason()) {
        logLine(QStringLiteral("los ajustes no se pueden guardar; no se ofrece mover Kavu a Aplicaciones"));
        return;
    }
    // Only a "no" is remembered. A failed move stores nothing, so the next launch may ask again.
    if (!alerts.askToMove()) {
        settings.setBool(kDeclinedKey, true);
        return;
    }
    // For example /home/u/Downloads/Kavu goes to /home/u/Applications/Kavu: the folder keeps its
    // name.
    const QString destination = QDir(context.home).filePath(QStringLiteral("Applications/")) + QFileInfo(folder).fileName();
    if (const auto installed = install(folder, destination); !installed) {
        logWarning(QStringLiteral("move to Applications failed: %1").arg(installed.error()));
        alerts.showFailure();
        return;
    }
    // Must come before the relaunch and exit, as nothing after exitNow() can be relied on to run.
    pointDesktopEntriesAt(destination + QLatin1Char('/') + context.executableName);
    if (context.relaunch)
        context.relaunch(destination + QLatin1Char('/') + context.executableName);
    if (context.exitNow)
        context.exitNow();
}

std::expected<void, QString> MoveToApplications::install(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    if (!QDir().mkpath(target.absolutePath()))
        return std::unexpected(QStringLiteral("cannot make %1").arg(target.absolutePath()));
    // Gives a name like /home/u/Applications/.Kavu.copy-1a2b3c4d. Being in the destination's own
    // directory lets the last step be a plain rename, and the random part keeps clear of leftovers
    // from an earlier try.
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".copy-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (const auto copied = copyTree(source, partial); !copied) {
        QDir(partial).removeRecursively();
        return copied;
    }
    QString trashed;
    // exists() follows links and is false for a broken one, which would still block the rename;
    // hence the second test.
    if (target.exists() || target.isSymLink()) {
        const auto moved = Trash::move(destination);
        trashed = moved.value_or(QString());
        if (!moved) {
            QDir(partial).removeRecursively();
            return std::unexpected(QStringLiteral("cannot move %1 to the Trash").arg(destination));
        }
    }
    if (!QDir().rename(partial, destination)) {
        // The old copy is already in the Trash here, so it is renamed back from the path the Trash
        // reported.
        if (!trashed.isEmpty())
            QDir().rename(trashed, destination);
        QDir(partial).removeRecursively();
        return std::unexpected(QStringLiteral("cannot put the copy at %1").arg(destination));
    }
    // The new copy is in place by now, so a source that cannot be trashed is only logged and the
    // install still succeeds.
    if (!Trash::move(source))
        logLine(QStringLiteral("the started copy stays at %1: it cannot go to the Trash").arg(source));
    return {};
}

void MoveToApplications::pointDesktopEntriesAt(const QString& executable)
{
    const QStringList entries{
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/local.kavu.Kavu.desktop"),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/local.kavu.Kavu.desktop"),
    };
    for (const QString& path : entries) {
        QFile file(path);
        // An entry that does not exist is skipped, not created.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        bool changed = false;
        for (QString& line : lines) {
            // Every Exec= line is handled, including those of extra actions further down the
            // entry; TryExec= does not match.
            if (!line.startsWith(QStringLiteral("Exec=")))
                continue;
            // Keep the arguments (%u for the URL handler); swap the program.
            // A line that cannot be read keeps only the program.
            const auto [program, arguments] = DesktopEntry::splitProgram(line.mid(5));
            const QString updated = QStringLiteral("Exec=") + DesktopEntry::execProgram(executable)
                + (program.isEmpty() ? QString() : arguments);
            if (updated != line) {
                line = updated;
                changed = true;
            }
        }
        // An entry that already names this program is not rewritten.
        if (changed) {
            if (const auto written = writeFileAtomically(path, lines.join(QLatin1Char('\n')).toUtf8()); !written)
                logWarning(QStringLiteral("desktop entry %1 not updated").arg(path));
        }
    }
}

} // namespace kavu
