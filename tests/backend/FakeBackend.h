#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <vector>

namespace kavu::test {

// A small HTTP/1.1 server on loopback standing in for the maker's backend.
// It records every request and answers with what the handler returns.
class FakeBackend final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QJsonObject json() const;
        bool hasHeader(const QByteArray& name) const { return headers.count(name) > 0; }
        QByteArray header(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
    };

    FakeBackend();
    QUrl url() const;
    std::function<Reply(const Request&)> handler = [](const Request&) { return Reply{}; };
    std::vector<Request> requests;
    // Waits (running the event loop) until `count` requests have arrived.
    bool waitForRequests(size_t count, int timeoutMs = 5000);

private:
    void serve(QTcpSocket* socket);
    QTcpServer m_server;
};

} // namespace kavu::test
