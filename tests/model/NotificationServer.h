/*
 * Gives a test its own D-Bus session and a notification service object that answers with canned
 * values. PrivateBus starts a daemon and reads the address it prints, and connections opened
 * through connect() go to that daemon. NotificationServer keeps what Notify and CloseNotification
 * receive, in call order, for the test to inspect, and click() emits the signal a real click would
 * cause.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace kavu::test {

// A private session bus for one test, ended by its process id.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        // readLine() would return a partial line if output came in pieces, so this waits for a
        // whole one; five seconds without new output ends the wait.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address, name); }

    // Stays empty when the daemon does not start.
    QString address;

private:
    QProcess m_daemon;
};

// A notification server owned by the test: it records every call.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notify {
        QString app;
        uint replaces;
        QString summary;
        QString body;
        QVariantMap hints;
        QStringList actions;
    };

    QStringList capabilities{QStringLiteral("body")};
    // What GetServerInformation names.
    QString name = QStringLiteral("test-server");
    QString vendor = QStringLiteral("test");
    std::vector<Notify> notified;
    std::vector<uint> closed;

    // The user clicks notification `id` (exported with its signals).
    void click(uint id, const QString& action = QStringLiteral("default")) { emit ActionInvoked(id, action); }

signals:
    void ActionInvoked(uint id, const QString& actionKey);

public slots:
    QString GetServerInformation(QString& vendorName, QString& version, QString& specVersion)
    {
        vendorName = vendor;
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return name;
    }
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        notified.push_back({app, replaces, summary, body, hints, actions});
        // The entry is already stored, so a fresh id is at least 1, and 0 keeps meaning "replaces
        // nothing". Replacing calls count too: new, replace 1, new returns 1, 1, 3.
        return replaces != 0 ? replaces : uint(notified.size());
    }
    void CloseNotification(uint id) { closed.push_back(id); }
};

} // namespace kavu::test
