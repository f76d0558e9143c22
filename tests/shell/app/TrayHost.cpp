// A tray host of the test's own: the StatusNotifierWatcher on the session
// bus, with itself as the one host. It prints "watching" once it owns the
// name, and "item SERVICE PATH" for every item that registers, so a test
// can activate that item as a panel would.
//   kavu_tray_host [--no-host]
// With --no-host it is a watcher whose panel never started: it owns the name
// but no host is registered. The test then plays a panel coming and going:
//   dbus-send --session --dest=org.kde.StatusNotifierWatcher /TestPanel \
//       local.kavu.TestPanel.SetHost boolean:true|false
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

class Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(bool host)
        : m_host(host)
    {
    }
    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_host; }
    int protocolVersion() const { return 0; }

    void setHost(bool present)
    {
        m_host = present;
        std::printf("host %s\n", present ? "registered" : "gone");
        std::fflush(stdout);
        if (present)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }

public slots:
    // Items name either their bus name or, as some do, only their path.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message)
    {
        const bool pathOnly = serviceOrPath.startsWith(QLatin1Char('/'));
        const QString service = pathOnly ? message.service() : serviceOrPath;
        const QString path = pathOnly ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
        const QString entry = service + path;
        if (!m_items.contains(entry))
            m_items << entry;
        std::printf("item %s %s\n", qPrintable(service), qPrintable(path));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(entry);
    }
    void RegisterStatusNotifierHost(const QString&) { setHost(true); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList m_items;
    bool m_host;
};

// The test's hand on the panel behind the watcher.
class Panel final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.kavu.TestPanel")
public:
    explicit Panel(Watcher& watcher)
        : m_watcher(watcher)
    {
    }

public slots:
    void SetHost(bool present) { m_watcher.setHost(present); }

private:
    Watcher& m_watcher;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool host = !QCoreApplication::arguments().contains(QStringLiteral("--no-host"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(host);
    Panel panel(watcher);
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerObject(QStringLiteral("/TestPanel"), &panel, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("watching%s\n", host ? "" : " without a host");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "TrayHost.moc"
