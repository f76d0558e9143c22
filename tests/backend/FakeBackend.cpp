#include "FakeBackend.h"

#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTcpSocket>

namespace kavu::test {

QJsonObject FakeBackend::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray FakeBackend::Request::header(const QByteArray& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? QByteArray() : it->second;
}

FakeBackend::FakeBackend()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl FakeBackend::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void FakeBackend::serve(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QUrl target(QString::fromLatin1(first.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        request.headers[name] = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = request.headers[name].toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests.push_back(request);
    const Reply reply = handler(request);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
    response += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

bool FakeBackend::waitForRequests(size_t count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return requests.size() >= count;
}

} // namespace kavu::test
