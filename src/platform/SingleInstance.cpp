/*
 * Makes one process the listener on a local socket and lets later processes pass it one line of
 * text. listen() probes the path, clears a leftover socket and starts serving; each connection
 * gathers bytes up to a newline, is closed from the listening side and has its line emitted as
 * messageReceived. send() is the other end: it writes one line and waits for that close. Both ends
 * have to use the same path.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace kavu {

namespace {
constexpr qsizetype kMaxMessage = 64 * 1024;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/local.kavu.Kavu.socket");
    // The temporary folder is shared between users, so the user number keeps their paths apart.
    return QDir::tempPath() + QStringLiteral("/local.kavu.Kavu-%1.socket").arg(::getuid());
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Ask first: with restricted access, listen() moves its socket into
    // place and would silently take the path over from a running copy.
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500))
            return false;
    }
    // Whatever is left at the path belonged to a copy that died.
    QLocalServer::removeServer(m_path);
    // The unique_ptr deletes the server if listening fails, leaving m_server null so listen() can
    // be tried again; after release() the parent, this object, owns it.
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path))
        return false;
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in several pieces, so the unfinished part waits in a property
                // of its own socket.
                QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                const qsizetype end = buffer.indexOf('\n');
                if (end < 0) {
                    // Bounds what a peer that sends no newline can make this process hold. A line
                    // of exactly 65536 bytes still passes.
                    if (buffer.size() > kMaxMessage)
                        socket->abort();
                    else
                        socket->setProperty("buffer", buffer);
                    return;
                }
                socket->setProperty("buffer", QByteArray());
                socket->disconnectFromServer();
                if (end <= kMaxMessage)
                    emit messageReceived(QString::fromUtf8(buffer.left(end)));
            });
        }
    });
    return true;
}

bool SingleInstance::send(const QString& socketPath, const QString& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray bytes = message.toUtf8();
    // The newline ends the message, so one inside it would cut it short: "a\nb" arrives as "a b".
    bytes.replace('\n', ' ');
    socket.write(bytes + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running copy closes once it has the whole line.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace kavu
