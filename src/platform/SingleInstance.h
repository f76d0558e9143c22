#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kavu {

// One running copy per user: the first process listens on a local socket
// that only this user can reach; a later one hands its message (a kavu://
// address) over and leaves.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // In the user's runtime folder when there is one.
    static QString defaultSocketPath();

    // True when this process is now the running copy.
    bool listen();
    // Hands `message` to the running copy; false when none answers.
    static bool send(const QString& socketPath, const QString& message, int timeoutMs = 3000);

signals:
    void messageReceived(const QString& message);

private:
    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace kavu
