#include "LibraryWindow.h"

namespace kavu {

std::optional<LibraryWindow::ShowRequest> LibraryWindow::pendingShow;
bool LibraryWindow::pendingImport = false;
std::function<bool()> LibraryWindow::bringForward;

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

void LibraryWindow::open()
{
    if (bringForward && bringForward())
        return;
    emit shared().openRequest();
}

} // namespace kavu
