/*
 * Routes requests for the library window through static state and one shared object that carries
 * the signals. What to show or import waits in a static slot until it is taken, and taking empties
 * the slot, so a second take finds nothing.
 */
#include "LibraryWindow.h"

namespace kavu {

std::optional<LibraryWindow::ShowRequest> LibraryWindow::pendingShow;
bool LibraryWindow::pendingImport = false;
std::function<bool()> LibraryWindow::bringForward;
std::function<void(const QString&)> LibraryWindow::openSettings;

LibraryWindow& LibraryWindow::shared()
{
    static LibraryWindow router;
    return router;
}

std::optional<LibraryWindow::ShowRequest> LibraryWindow::takePendingShow()
{
    return std::exchange(pendingShow, std::nullopt);
}

bool LibraryWindow::takePendingImport()
{
    return std::exchange(pendingImport, false);
}

QVariantMap LibraryWindow::takeShow()
{
    const auto request = takePendingShow();
    if (!request)
        return {};
    QVariantMap map{{QStringLiteral("openTask"), request->openTask}};
    // Keys without a value are left out, so a non-empty map may hold openTask alone.
    if (request->seriesKey)
        map.insert(QStringLiteral("seriesKey"), *request->seriesKey);
    if (request->meetingID)
        map.insert(QStringLiteral("meetingID"), *request->meetingID);
    return map;
}

void LibraryWindow::open()
{
    if (bringForward && bringForward())
        return;
    emit shared().openRequest();
}

} // namespace kavu
