// The StatusNotifier host seen through its watcher on a private session bus:
// the watcher's name alone is no host; a host registered with it is, until
// it leaves (said with a signal, or only seen when items change) or the
// watcher itself goes.
#include "shell/StatusNotifierHostWatcher.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace kavu;

namespace {

// Milliseconds, and an upper bound only: the waits below return as soon as their condition holds,
// so a passing run does not spend it.
constexpr int kDeadline = 60000;

// Runs a dbus-daemon of its own, so the tests neither see nor disturb the desktop's session bus. A
// constructor cannot fail a test, so a daemon that gives no address leaves it empty, and SetUp()
// checks for that.
class PrivateBus {
public:
    PrivateBus()
    {
        // Without forking, the daemon stays the child process that the destructor kills; it prints
        // its address on standard output, which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(kDeadline))
            return;
        // Output may arrive in pieces, so this waits until a whole line is buffered; it also ends
        // when the daemon exits or the deadline passes.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kDeadline)) {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(kDeadline);
    }
    QString address;

private:
    QProcess m_daemon;
};

// A watcher as a desktop daemon holds one: its host is whatever panel
// registered, and it may lack the signal for a host that leaves.
class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
public:
    bool isHostRegistered() const { return host; }
    // Setting this sends nothing on the bus. The tests emit the signals themselves, so they can
    // also change the host without the matching signal.
    bool host = false;

signals:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
    void StatusNotifierItemRegistered(const QString& item);
};

// A watcher of another kind: it has no such property, so cannot say.
class MuteWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
};

// Puts a watcher on the bus through a connection of its own, so that Kavu's connection meets it as
// another peer though both live in this process. Each instance needs a fresh n, because
// connectToBus() hands back the existing connection for a name in use.
class Daemon {
public:
    Daemon(const QString& address, int n, bool mute = false)
        : m_name(QStringLiteral("watcher-daemon-%1").arg(n))
        , m_bus(QDBusConnection::connectToBus(address, m_name))
    {
        QObject* object = mute ? static_cast<QObject*>(&m_mute) : &watcher;
        // The object is exported before the service name is taken, so whoever sees the name appear
        // finds the object already there.
        m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), object,
                             QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties);
        owns = m_bus.registerService(StatusNotifierHostWatcher::serviceName());
    }
    ~Daemon()
    {
        // The name is given up explicitly, since the connection itself closes only when its last
        // copy, m_bus, is destroyed after this body.
        m_bus.unregisterService(StatusNotifierHostWatcher::serviceName());
        QDBusConnection::disconnectFromBus(m_name);
    }
    FakeWatcher watcher;
    bool owns = false;

private:
    // Must stay declared before m_bus, whose initialiser reads it.
    QString m_name;
    QDBusConnection m_bus;
    MuteWatcher m_mute;
};

class StatusNotifierHostWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address.isEmpty()) << "no private session bus";
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address, QStringLiteral("kavu")));
        ASSERT_TRUE(m_client->isConnected());
    }
    void TearDown() override
    {
        // Our copy goes first, because disconnectFromBus() does not close a connection that is
        // still referenced.
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kavu"));
    }
    QDBusConnection& client() { return *m_client; }

    PrivateBus bus;

private:
    std::unique_ptr<QDBusConnection> m_client;
};

bool settlesTo(const StatusNotifierHostWatcher& w, bool present)
{
    // Waiting runs this thread's event loop, which the Daemon also needs to answer property reads.
    // Both conditions must hold at once, so a value seen before settling does not count.
    return QTest::qWaitFor([&] { return w.isSettled() && w.hasHost() == present; }, kDeadline);
}

// Kavu's view stays where it is for a while: an answer that would change it
// has had every chance to arrive once a round trip after it has come back.
void roundTrip(QDBusConnection& c)
{
    // The bus process answers GetId itself, so this blocking call needs nothing from this thread's
    // loop; processEvents() then delivers what was queued meanwhile.
    c.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(StatusNotifierHostWatcherTest, AtStartOnlyAWatcherWithARegisteredHostIsAHost)
{
    struct Case {
        const char* what;
        bool watcher;
        bool host;
        bool mute;
        bool expected;
    };
    const Case cases[] = {
        {"no watcher", false, false, false, false},
        {"a watcher whose panel never started", true, false, false, false},
        {"a watcher with its host", true, true, false, true},
        {"a watcher that cannot say", true, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before w, so w is destroyed first; the daemon then frees the service name for
        // the next case.
        std::unique_ptr<Daemon> daemon;
        if (c.watcher) {
            daemon = std::make_unique<Daemon>(bus.address, ++n, c.mute);
            ASSERT_TRUE(daemon->owns);
            daemon->watcher.host = c.host;
        }
        StatusNotifierHostWatcher w(client());
        // Attached after construction, so the count of 1 below also requires that settled is not
        // emitted inside the constructor.
        QSignalSpy settled(&w, &StatusNotifierHostWatcher::settled);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isSettled(); }, kDeadline));
        EXPECT_EQ(w.hasHost(), c.expected);
        roundTrip(client());
        EXPECT_EQ(settled.count(), 1);
    }
}

TEST_F(StatusNotifierHostWatcherTest, HostsAndWatchersComingAndGoingAreFollowed)
{
    auto daemon = std::make_unique<Daemon>(bus.address, 1);
    ASSERT_TRUE(daemon->owns);
    StatusNotifierHostWatcher w(client());
    ASSERT_TRUE(settlesTo(w, false));
    // Attached after the first settling, so it records only what the steps cause.
    QSignalSpy changes(&w, &StatusNotifierHostWatcher::hostChanged);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool expected;
    };
    int n = 1;
    // Each step starts from the state the last one left, and the expected values alternate from
    // the initial false: true, false, true and so on. Every step must therefore change the view,
    // and a stale one cannot pass.
    const std::vector<Step> steps{
        {"a panel starts and registers its host",
         [&] {
             daemon->watcher.host = true;
             emit daemon->watcher.StatusNotifierHostRegistered();
         },
         true},
        {"the panel crashes; the watcher says so",
         [&] {
             daemon->watcher.host = false;
             emit daemon->watcher.StatusNotifierHostUnregistered();
         },
         false},
        {"a panel comes back",
         [&] {
             daemon->watcher.host = true;
             emit daemon->watcher.StatusNotifierHostRegistered();
         },
         true},
        {"the panel goes; a watcher without that signal only tells of an item",
         [&] {
             // The signal names an item, not a host, so the right answer comes only from reading
             // the property again.
             daemon->watcher.host = false;
             emit daemon->watcher.StatusNotifierItemRegistered(QStringLiteral(":1.9/StatusNotifierItem"));
         },
         false},
        {"the panel returns once more", [&] {
             daemon->watcher.host = true;
             emit daemon->watcher.StatusNotifierHostRegistered();
         },
         true},
        {"the watcher's daemon goes away", [&] { daemon.reset(); }, false},
        {"a watcher comes back with its host",
         [&] {
             daemon = std::make_unique<Daemon>(bus.address, ++n);
             // Set after the name is taken, yet in time: the property is read through this
             // thread's loop, which does not run until settlesTo().
             daemon->watcher.host = true;
             ASSERT_TRUE(daemon->owns);
         },
         true},
        {"a watcher comes back without one",
         [&] {
             // The old daemon must go first: make_unique would otherwise build the new one while
             // the old still owns the service name, and owns would be false.
             daemon.reset();
             daemon = std::make_unique<Daemon>(bus.address, ++n);
             ASSERT_TRUE(daemon->owns);
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(settlesTo(w, step.expected));
        roundTrip(client());
        // Checked again after the round trip, to catch a late answer that flips the view back.
        EXPECT_EQ(w.hasHost(), step.expected);
        // Whoever follows the signal alone sees the same.
        ASSERT_FALSE(changes.isEmpty());
        EXPECT_EQ(changes.last().at(0).toBool(), step.expected);
    }
}

#include "StatusNotifierHostWatcherTest.moc"
