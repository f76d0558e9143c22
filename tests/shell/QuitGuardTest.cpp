// Kavu's event loop ends only when Kavu ends it: Qt's own ways of quitting a
// running application (an event-loop lock released with nothing on screen,
// the last window closed, a quit event posted) are refused unless Kavu is
// ending; then they go through.
#include "shell/QuitGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoopLocker>
#include <QGuiApplication>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

using namespace kavu;

namespace {

// Sees the quit events that reach the application itself: installed before
// the guard, it is asked after it.
class QuitSeen final : public QObject {
public:
    QuitSeen() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            seen = true;
        return false;
    }
    bool seen = false;
};

// Runs the application's loop with `cause` as its first step and ends it
// right after what the cause posted; says whether a quit reached the
// application.
bool quitReachedTheApplication(const std::function<void()>& cause, const std::function<bool()>& ending = {})
{
    QuitSeen seen;
    std::optional<QuitGuard> guard;
    if (ending)
        guard.emplace(ending);
    QMetaObject::invokeMethod(
        qApp,
        [cause] {
            cause();
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    return seen.seen;
}

struct Cause {
    const char* what;
    std::function<void()> act;
};

const Cause kCauses[] = {
    {"an event-loop lock released with no window on screen", [] { delete new QEventLoopLocker; }},
    {"the last window closed where Qt quits on it",
     [] {
         QGuiApplication::setQuitOnLastWindowClosed(true);
         auto window = std::make_unique<QWindow>();
         window->show();
         window->close();
         QGuiApplication::setQuitOnLastWindowClosed(false);
     }},
    {"a quit event posted", [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); }},
};

} // namespace

TEST(QuitGuard, QuitsKavuDidNotDecideAreRefused)
{
    for (const Cause& cause : kCauses) {
        SCOPED_TRACE(cause.what);
        // What Kavu ran into without the guard: Qt ends the loop by itself.
        EXPECT_TRUE(quitReachedTheApplication(cause.act));
        EXPECT_FALSE(quitReachedTheApplication(cause.act, [] { return false; }));
    }
}

TEST(QuitGuard, KavuEndingLetsAQuitThrough)
{
    EXPECT_TRUE(quitReachedTheApplication(kCauses[2].act, [] { return true; }));
}
