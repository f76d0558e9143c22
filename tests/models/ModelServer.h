/*
 * Plays the remote side of a download within the test's own thread, so it makes progress only
 * while the event loop runs. Each connection collects a request head, counts its path, looks up
 * the scripted answer and writes it, at once or in timed pieces. An answer must be scripted before
 * its request arrives.
 */
#pragma once

// A loopback HTTP/1.1 server for model downloads: one scripted answer per
// path, and a count of the requests each path got.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace kavu::test {

struct ModelAnswer {
    ModelAnswer(int status = 200, QByteArray body = {}, QByteArray extraHeaders = {}, bool dropHalfway = false,
                int pieces = 1, int pieceIntervalMs = 0)
        : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)), dropHalfway(dropHalfway),
          pieces(pieces), pieceIntervalMs(pieceIntervalMs)
    {
    }

    int status = 200;
    QByteArray body;
    QByteArray extraHeaders; // whole lines, each ending in \r\n
    bool dropHalfway = false; // announce the whole body, send half, close
    int pieces = 1;           // the body in this many writes...
    int pieceIntervalMs = 0;  // ...this far apart
};

class ModelServer : public QObject {
public:
    ModelServer()
    {
        // Port 0 lets the system choose a free port, which is why url() and host() ask for
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QUrl host() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    void answer(const QString& path, ModelAnswer answer) { m_answers.insert(path.toUtf8(), std::move(answer)); }
    // A path that was never requested gives 0.
    int requests(const QString& path) const { return m_requests.value(path.toUtf8()); }
    int totalRequests() const
    {
        int total = 0;
        for (int n : m_requests)
            total += n;
        return total;
    }

private:
    void accept(QTcpSocket* socket)
    {
        // A request head may arrive in several reads. The buffer is shared with the lambda, so it
        // lasts from one readyRead to the next.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n"))
                return;
            // "GET /m HTTP/1.1" split at the spaces has "/m" at index 1, the same form that
            // answer() uses as key.
            const QByteArray path = head->left(head->indexOf("\r\n")).split(' ').value(1);
            head->clear();
            // Counted before the lookup, so paths without an answer, which get a 404, count too.
            ++m_requests[path];
            respond(socket, m_answers.value(path, ModelAnswer{404, "not here"}));
        });
    }

    void respond(QTcpSocket* socket, const ModelAnswer& a)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\nConnection: close\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        // The length is that of the whole body even when half is sent, which lets the client
        // notice the loss.
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n" + a.extraHeaders + "\r\n";
        socket->write(head);
        if (a.dropHalfway) {
            socket->write(a.body.left(a.body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        // Rounded up so that no bytes are left over: 300'003 bytes in 4 pieces give 75'001, sent
        // three times, then 75'000.
        const qsizetype piece = (a.body.size() + a.pieces - 1) / std::max(1, a.pieces);
        // The client may leave before the last timer fires. The socket then deletes itself and the
        // guard turns null.
        QPointer<QTcpSocket> guard(socket);
        for (int i = 0; i < a.pieces; ++i) {
            const QByteArray part = a.body.mid(i * piece, piece);
            const bool last = i == a.pieces - 1;
            QTimer::singleShot(i * a.pieceIntervalMs, this, [guard, part, last] {
                if (!guard)
                    return;
                guard->write(part);
                if (last) {
                    guard->flush();
                    guard->disconnectFromHost();
                }
            });
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, ModelAnswer> m_answers;
    QHash<QByteArray, int> m_requests;
};

} // namespace kavu::test
