// The XEmbed tray host seen through its X selection, on a private X server:
// a host there at start, one that comes, one whose window or connection goes
// away and one that comes back; other selections change nothing.
#include "shell/XEmbedTrayWatcher.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace kavu;

namespace {

constexpr int kDeadline = 60000;

// An Xvfb of the test's own; it picks a free display and names it.
class PrivateXServer {
public:
    PrivateXServer()
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("320x240x24")});
        QByteArray number;
        const bool named = QTest::qWaitFor([&] {
            number += m_process.readAllStandardOutput();
            return number.contains('\n') || m_process.state() == QProcess::NotRunning;
        }, kDeadline);
        if (named && number.contains('\n'))
            m_display = ':' + number.trimmed();
    }
    ~PrivateXServer()
    {
        m_process.kill();
        m_process.waitForFinished(kDeadline);
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

// A tray host as far as the selection goes: a window of its own that owns a
// selection, on a connection of its own.
class FakeTrayHost {
public:
    explicit FakeTrayHost(const QByteArray& display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_window = xcb_generate_id(m_connection);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~FakeTrayHost() { leave(); }

    bool connected() const { return m_connection && !xcb_connection_has_error(m_connection); }

    // True once the server says the window owns `selection`.
    bool own(const char* selection) { return setOwner(selection, m_window); }
    bool release(const char* selection) { return setOwner(selection, XCB_NONE); }
    // The window goes; the connection stays.
    void destroyWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // The connection closes, as a killed host's does.
    void leave()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

private:
    bool setOwner(const char* selection, xcb_window_t owner)
    {
        auto* atom = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(selection)), selection),
                                           nullptr);
        if (!atom)
            return false;
        const xcb_atom_t name = atom->atom;
        free(atom);
        xcb_set_selection_owner(m_connection, owner, name, XCB_CURRENT_TIME);
        auto* reply = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, name), nullptr);
        const bool done = reply && reply->owner == owner;
        free(reply);
        return done;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

class XEmbedTrayWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start"; }

    // The changes the watcher announced, in order.
    static std::vector<bool> changes(const QSignalSpy& spy)
    {
        std::vector<bool> seen;
        for (const QList<QVariant>& arguments : spy)
            seen.push_back(arguments.at(0).toBool());
        return seen;
    }

    PrivateXServer server;
};

TEST_F(XEmbedTrayWatcherTest, AHostAlreadyThereIsSeenAtOnce)
{
    FakeTrayHost host(server.display());
    ASSERT_TRUE(host.connected());
    ASSERT_TRUE(host.own("_NET_SYSTEM_TRAY_S0"));
    XEmbedTrayWatcher watcher(server.display());
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_TRUE(watcher.hasHost());
}

TEST_F(XEmbedTrayWatcherTest, HostsComingAndGoingAreHeard)
{
    XEmbedTrayWatcher watcher(server.display());
    ASSERT_TRUE(watcher.isWatching());
    EXPECT_FALSE(watcher.hasHost());
    QSignalSpy spy(&watcher, &XEmbedTrayWatcher::hostChanged);

    auto host = std::make_unique<FakeTrayHost>(server.display());
    ASSERT_TRUE(host->connected());
    // Another screen's tray, owned and let go, is not this screen's.
    ASSERT_TRUE(host->own("_NET_SYSTEM_TRAY_S1"));
    ASSERT_TRUE(host->release("_NET_SYSTEM_TRAY_S1"));

    const struct {
        const char* step;
        std::function<void()> act;
        bool present;
    } steps[] = {
        {"a host takes the selection", [&] { ASSERT_TRUE(host->own("_NET_SYSTEM_TRAY_S0")); }, true},
        {"its window is destroyed", [&] { host->destroyWindow(); }, false},
        {"another host comes", [&] {
             host = std::make_unique<FakeTrayHost>(server.display());
             ASSERT_TRUE(host->own("_NET_SYSTEM_TRAY_S0"));
         }, true},
        {"that host's connection closes", [&] { host->leave(); }, false},
    };
    std::vector<bool> expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        expected.push_back(step.present);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.hasHost() == step.present && spy.size() >= qsizetype(expected.size()); },
                                    kDeadline));
        EXPECT_EQ(changes(spy), expected);
    }
}

TEST_F(XEmbedTrayWatcherTest, AServerThatCannotBeReachedWatchesNothing)
{
    // A display number no server holds.
    XEmbedTrayWatcher watcher(server.display() + "999");
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.hasHost());
}

} // namespace
