#pragma once

#include <QDBusConnection>
#include <QObject>

namespace kavu {

// Whether a StatusNotifier host shows items: the watcher's name on the bus
// and, behind it, a host registered with that watcher. The watcher may live
// in another process than the panel that shows the icons (a desktop daemon
// holds it), so a panel that crashed or never started leaves a watcher with
// no host, which shows nothing. Every read is asynchronous.
class StatusNotifierHostWatcher final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHostWatcher(QDBusConnection bus, QObject* parent = nullptr);

    // False until the first answer says a host is registered.
    bool hasHost() const { return m_hasHost; }
    // The first answer (or the watcher's absence) has come.
    bool isSettled() const { return m_settled; }

    static QString serviceName();

signals:
    // Only on a change; the first answer counts as one when it is a host.
    void hostChanged(bool present);
    // Once, with the first answer.
    void settled();

private slots:
    void reread();

private:
    void setHost(bool present);

    QDBusConnection m_bus;
    // Replies to older reads are dropped: only the newest one tells.
    quint64 m_generation = 0;
    bool m_hasHost = false;
    bool m_settled = false;
};

} // namespace kavu
