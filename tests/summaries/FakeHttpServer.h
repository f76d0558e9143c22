/*
 * Plays the remote side of HTTP calls inside the test process. Bytes from a connection gather in a
 * buffer until a whole request is there; it is then parsed, recorded and answered from the
 * responder or the front of the script. Everything runs on Qt signals and timers, so the thread's
 * event loop must run for an answer to go out. Responses have to be queued before the request that
 * needs them arrives.
 */
#pragma once

// A loopback HTTP/1.1 server that answers each request with the next
// scripted response and records what it was sent.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>

namespace kavu::test {

// One answer and the way it is delivered. The constructor covers status, body and headers; the
// delivery fields are set afterwards, before the response is queued.
struct ScriptedResponse {
    ScriptedResponse(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers))
    {
    }

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int chunks = 1;         // the body in this many pieces...
    int chunkIntervalMs = 0; // ...this far apart
    bool truncate = false;  // announce the whole body, send half, close
    bool stall = false;     // send the head, then nothing
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class FakeHttpServer : public QObject {
public:
    FakeHttpServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back, so servers in parallel
        // tests don't collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void enqueue(ScriptedResponse response) { m_script.push_back(std::move(response)); }
    void enqueue(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        enqueue(ScriptedResponse{status, std::move(body), std::move(headers)});
    }

    const QList<RecordedRequest>& requests() const { return m_requests; }

    // When set, answers every request from its content instead of the
    // script: for flows whose order of calls is not the point.
    std::function<ScriptedResponse(const RecordedRequest&)> responder;

private:
    void accept(QTcpSocket* socket)
    {
        // The buffer belongs to the connection and is shared with the lambda, because one request
        // may arrive over several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            RecordedRequest request;
            // Splitting at LF leaves a CR at the end of the lines; the trimmed() calls below
            // remove it.
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A request without the header counts as having no body. With a head of 100 bytes and
            // a length of 20, parsing goes on once 124 bytes are in; until then the handler
            // returns and starts over on the next signal.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            request.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            // Must come before respond(), which hands the last recorded request to the responder.
            m_requests.append(request);
            respond(socket);
        });
    }

    void respond(QTcpSocket* socket)
    {
        // The responder wins over the script and leaves it untouched. An empty script gives a 500,
        // so an unexpected call shows up as an error instead of a hang.
        ScriptedResponse r = responder          ? responder(m_requests.last())
                             : m_script.empty() ? ScriptedResponse{500, "no scripted response"}
                                                : m_script.front();
        if (!responder && !m_script.empty())
            m_script.pop_front();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\n";
        head += "Content-Type: application/json\r\nConnection: close\r\n";
        // The length is that of the full body even when less will be sent; a truncated reply
        // depends on this mismatch.
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        for (const auto& [name, value] : r.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head);
        // The socket stays open with the announced body missing, so the client is left waiting.
        if (r.stall)
            return;
        if (r.truncate) {
            socket->write(r.body.left(r.body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        // Rounded up so the pieces cover the whole body: 10 bytes in 3 chunks give pieces of 4, 4
        // and 2.
        const qsizetype piece = (r.body.size() + r.chunks - 1) / std::max(1, r.chunks);
        QPointer<QTcpSocket> guard(socket);
        for (int i = 0; i < r.chunks; ++i) {
            const QByteArray part = r.body.mid(i * piece, piece);
            const bool last = i == r.chunks - 1;
            // Delays count from now, so piece i leaves after i intervals. The socket as context
            // drops pending timers when it is destroyed, for example after the client hangs up
            // early.
            QTimer::singleShot(i * r.chunkIntervalMs, socket, [guard, part, last] {
                if (!guard)
                    return;
                guard->write(part);
                if (last)
                    guard->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    std::deque<ScriptedResponse> m_script;
    QList<RecordedRequest> m_requests;
};

} // namespace kavu::test
