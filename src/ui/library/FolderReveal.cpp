/*
 * Asks the desktop's file manager over D-Bus to show an item, and falls back to opening the folder
 * that holds it. The shorter overload passes the session bus to the longer one, which does the
 * work. Without a bus connection the fallback runs at once, and `done` is called before reveal
 * returns; otherwise the reply or its timeout decides later, in the watcher's handler.
 */
#include "FolderReveal.h"

#include "foundation/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kavu {

namespace {

// For /a/b/c.txt this opens /a/b; for a folder path /a/b without a trailing slash it opens the
// parent, /a.
FolderReveal::Outcome openHolder(const QString& path)
{
    const QString holder = QFileInfo(path).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(holder)))
        return FolderReveal::Outcome::openedFolder;
    logWarning(QStringLiteral("no se pudo abrir la carpeta %1").arg(holder));
    return FolderReveal::Outcome::failed;
}

} // namespace

void FolderReveal::reveal(const QString& path, std::function<void(Outcome)> done)
{
    reveal(path, QDBusConnection::sessionBus(), std::move(done));
}

void FolderReveal::reveal(const QString& path, const QDBusConnection& bus, std::function<void(Outcome)> done)
{
    // Calling an empty std::function throws, so the check lives here once for every outcome.
    const auto finish = [done = std::move(done)](Outcome outcome) {
        if (done)
            done(outcome);
    };
    if (!bus.isConnected()) {
        finish(openHolder(path));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // A file manager that is gone must not leave the click unanswered for
    // the bus's default 25 s.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, path, finish](QDBusPendingCallWatcher*) {
                         // The watcher has no parent, so it must free itself, and only later,
                         // because it is still emitting the signal being handled.
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         if (!reply.isError()) {
                             finish(Outcome::fileManager);
                             return;
                         }
                         logLine(QStringLiteral("ningún gestor de archivos respondió (%1); se abre la carpeta")
                                     .arg(reply.error().name()));
                         // A missing service, a refusal and a timeout all arrive as errors and
                         // take this same way.
                         finish(openHolder(path));
                     });
}

} // namespace kavu
