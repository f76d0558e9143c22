// Delegate and library routing: notification taps, the pending request,
// open() with and without a library window, the activation check and quit.
#include "shell/AppDelegate.h"
#include "shell/LibraryWindow.h"

#include "support/RecordingTelemetry.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace kavu;
using Request = LibraryWindow::ShowRequest;

namespace {

// Answers the delegate's questions from plain fields that a test sets beforehand, and counts the
// requests to close and hide instead of acting on them.
class FakeWindows final : public WindowHost {
public:
    bool isActive() const override { return active; }
    bool hasVisibleMainWindowOrPanel() const override { return visibleMain || visiblePanel; }
    void closeWindowsAndHide() override { ++closedAndHidden; }

    bool active = true;
    bool visibleMain = false;
    bool visiblePanel = false;
    int closedAndHidden = 0;
};

class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are statics, so they outlive a test and would leak into the next one. Running the
        // same reset on the way out also drops a hook whose lambda refers to a local of the
        // finished test.
        LibraryWindow::pendingShow.reset();
        LibraryWindow::pendingImport = false;
        LibraryWindow::bringForward = nullptr;
        AppDelegate::allowsQuit = false;
    }
    void TearDown() override { SetUp(); }

    FakeWindows windows;
    test::RecordingTelemetry telemetry;
    // Members are built in the order declared, so the windows and telemetry must stay above the
    // delegate that is given them.
    AppDelegate delegate{windows, telemetry};
    QSignalSpy opens{&LibraryWindow::shared(), &LibraryWindow::openRequest};
    QSignalSpy shows{&LibraryWindow::shared(), &LibraryWindow::showRequest};
};

} // namespace

TEST_F(Routing, NotificationResponses)
{
    struct Case {
        const char* name;
        QVariantMap info;
        std::optional<Request> pending;
        QString event;
    };
    // A row without a pending request expects the tap to do nothing at all. The last two rows hold
    // known keys with values of the wrong type: the text "true" does not count as the boolean, nor
    // the number 3 as a series key.
    const Case cases[] = {
        {"brief", {{"seriesKey", "standup"}, {"meetingID", "m1"}}, Request{QStringLiteral("standup"), QStringLiteral("m1"), false}, QStringLiteral("brief_opened")},
        {"digest", {{"openTask", true}}, Request{std::nullopt, std::nullopt, true}, QStringLiteral("week_opened")},
        {"recording-started", {}, std::nullopt, QString()},
        {"openTask as a string", {{"openTask", "true"}}, std::nullopt, QString()},
        {"wrong types", {{"seriesKey", 3}, {"meetingID", QVariantList{}}}, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        // Each row starts from a clean state; otherwise the request left by "digest" would still
        // be pending when "recording-started" expects none.
        SetUp();
        telemetry.events.clear();
        opens.clear();
        shows.clear();
        delegate.didReceiveNotificationResponse(c.info);
        EXPECT_EQ(LibraryWindow::pendingShow, c.pending) << c.name;
        if (c.pending) {
            // Asserted rather than expected, because the next line reads the first element.
            ASSERT_EQ(telemetry.events.size(), 1u) << c.name;
            EXPECT_EQ(telemetry.events[0].name, c.event) << c.name;
            EXPECT_EQ(shows.size(), 1) << c.name;
            EXPECT_EQ(opens.size(), 1) << c.name;
        } else {
            EXPECT_TRUE(telemetry.events.empty()) << c.name;
            EXPECT_EQ(shows.size(), 0) << c.name;
            EXPECT_EQ(opens.size(), 0) << c.name;
        }
    }
}

TEST_F(Routing, SecondTapReplacesTheFirstAndIsTakenOnce)
{
    // Neither tap is taken before the other arrives. There is one slot, not a queue: the meeting
    // request is gone, and the first take empties the slot for the second.
    delegate.didReceiveNotificationResponse({{"seriesKey", "a"}, {"meetingID", "m1"}});
    delegate.didReceiveNotificationResponse({{"openTask", true}});
    EXPECT_EQ(LibraryWindow::takePendingShow(), (Request{std::nullopt, std::nullopt, true}));
    EXPECT_EQ(LibraryWindow::takePendingShow(), std::nullopt);
}

TEST_F(Routing, OpenBringsTheWindowForwardOrPostsTheRequest)
{
    // No library window: the request is posted.
    LibraryWindow::open();
    EXPECT_EQ(opens.size(), 1);

    // A library window exists: it comes forward and nothing is posted, so no
    // second window is made.
    int forward = 0;
    // Returning true reports that a window came forward, which is why the count of posted requests
    // stays at 1 below.
    LibraryWindow::bringForward = [&] { ++forward; return true; };
    LibraryWindow::open();
    EXPECT_EQ(forward, 1);
    EXPECT_EQ(opens.size(), 1);

    // The hook finds no window: back to the request.
    LibraryWindow::bringForward = [&] { return false; };
    LibraryWindow::open();
    EXPECT_EQ(opens.size(), 2);
}

TEST_F(Routing, ReopenOpensTheLibraryOnlyWithoutVisibleWindows)
{
    // The argument says whether windows are visible. The answer is true both ways; only the posted
    // request differs.
    EXPECT_TRUE(delegate.shouldHandleReopen(true));
    EXPECT_EQ(opens.size(), 0);
    EXPECT_TRUE(delegate.shouldHandleReopen(false));
    EXPECT_EQ(opens.size(), 1);
}

TEST_F(Routing, ActivationCheck)
{
    // The third flag is whether the application is still active when the timer fires, and the
    // number is how many open requests are expected by then.
    struct Case { const char* name; bool main; bool panel; bool stillActive; int opened; };
    const Case cases[] = {
        {"a visible window", true, false, true, 0},
        {"a visible panel", false, true, true, 0},
        {"nothing on screen", false, false, true, 1},
        {"deactivated within 0.3 s", false, false, false, 0},
    };
    for (const Case& c : cases) {
        opens.clear();
        windows.visibleMain = c.main;
        windows.visiblePanel = c.panel;
        windows.active = true;
        // Becoming active only starts the timer. The state is looked at when it fires, so the last
        // row can go inactive in between and still cancel the opening.
        delegate.didBecomeActive();
        EXPECT_TRUE(delegate.activationTimer().isActive()) << c.name;
        EXPECT_EQ(delegate.activationTimer().interval(), 300);
        EXPECT_EQ(opens.size(), 0) << c.name << ": nothing before 0.3 s";
        windows.active = c.stillActive;
        // Waiting for the timer to stop gives meaning to the rows that expect 0: the check has had
        // its chance to open something. The 30 seconds are only a ceiling for slow machines.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.activationTimer().isActive(); }, 30000));
        EXPECT_EQ(opens.size(), c.opened) << c.name;
    }
}

TEST_F(Routing, QuitCases)
{
    // The application's own quit: windows close, the application hides, the
    // process lives on.
    EXPECT_FALSE(delegate.shouldTerminate(false));
    // The counter is never reset in this test, so the same 1 further down proves that the two
    // quits that end the process did not close and hide again.
    EXPECT_EQ(windows.closedAndHidden, 1);
    // The end of the session always ends the process.
    EXPECT_TRUE(delegate.shouldTerminate(true));
    EXPECT_EQ(windows.closedAndHidden, 1);
    // Once allowed, the same quit ends it.
    AppDelegate::allowsQuit = true;
    EXPECT_TRUE(delegate.shouldTerminate(false));
    EXPECT_EQ(windows.closedAndHidden, 1);
}
