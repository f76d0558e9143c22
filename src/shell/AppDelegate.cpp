/*
 * Turns desktop events into opening the library window, and decides whether a quit request ends
 * the process. Notification taps, reopens and delayed activation checks reach
 * LibraryWindow::open() when their conditions hold. A quit goes through only with the static
 * allowsQuit flag or systemQuit; otherwise the windows are closed and hidden.
 */
#include "AppDelegate.h"

#include "LibraryWindow.h"
#include "foundation/TelemetrySink.h"

namespace kavu {

bool AppDelegate::allowsQuit = false;

AppDelegate::AppDelegate(WindowHost& windows, TelemetrySink& telemetry, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_telemetry(telemetry)
{
    // Single-shot, and start() on a running timer restarts it, so several activations within the
    // delay lead to one check.
    m_activation.setSingleShot(true);
    m_activation.setInterval(activationDelayMs);
    connect(&m_activation, &QTimer::timeout, this, &AppDelegate::activationCheck);
}

void AppDelegate::didReceiveNotificationResponse(const QVariantMap& userInfo)
{
    // A value of another type counts as absent instead of being converted: the number 5 under
    // "meetingID" gives nullopt, not "5".
    const auto text = [&](const QString& key) -> std::optional<QString> {
        const QVariant value = userInfo.value(key);
        if (value.typeId() == QMetaType::QString)
            return value.toString();
        return std::nullopt;
    };
    const QVariant taskValue = userInfo.value(QStringLiteral("openTask"));
    const bool openTask = taskValue.typeId() == QMetaType::Bool && taskValue.toBool();
    LibraryWindow::ShowRequest request{text(QStringLiteral("seriesKey")), text(QStringLiteral("meetingID")), openTask};
    if (!request.seriesKey && !request.meetingID && !request.openTask)
        return;
    m_telemetry.track(openTask ? QStringLiteral("week_opened") : QStringLiteral("brief_opened"));
    // Stored before the post and the open, so whatever those calls run already finds it.
    LibraryWindow::pendingShow = request;
    LibraryWindow::shared().postShowRequest();
    LibraryWindow::open();
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        LibraryWindow::open();
    return true;
}

void AppDelegate::didBecomeActive()
{
    m_activation.start();
}

void AppDelegate::activationCheck()
{
    if (!m_windows.isActive())
        return;
    if (m_windows.hasVisibleMainWindowOrPanel())
        return;
    LibraryWindow::open();
}

bool AppDelegate::shouldTerminate(bool systemQuit)
{
    if (allowsQuit || systemQuit)
        return true;
    m_windows.closeWindowsAndHide();
    return false;
}

} // namespace kavu
