/*
 * Supplies the desktop permissions with the calendar's two callbacks, a state query and an
 * asynchronous request, next to the model's audio server and notifications.
 */
#include "AppPermissions.h"

#include "AppModel.h"
#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/Settings.h"
#include "platform/DesktopPermissions.h"

#include <QPointer>

namespace kavu {

Access calendarAccess(const AppModel& model)
{
    // Checked first because isAuthorized() has just two answers: without this, a folder that was
    // never chosen would read as denied.
    if (model.settings().string(QString::fromLatin1(IcsCalendarSource::folderKey), QString()).isEmpty())
        return Access::notDetermined;
    return model.calendar().isAuthorized() ? Access::authorized : Access::denied;
}

std::unique_ptr<Permissions> makeAppPermissions(AppModel& model, std::function<void()> openCalendarSettings)
{
    // Turns null when the model is destroyed, so a callback called later answers notDetermined or
    // false instead of using a dangling reference.
    const QPointer<AppModel> guarded(&model);
    DesktopPermissions::Calendar calendar{
        [guarded] { return guarded ? calendarAccess(*guarded) : Access::notDetermined; },
        [guarded]() -> QCoro::Task<bool> {
            if (!guarded)
                co_return false;
            co_return co_await guarded->calendar().requestAccess();
        },
        std::move(openCalendarSettings)};
    return std::make_unique<DesktopPermissions>(model.audioServer(), model.notifications(), std::move(calendar));
}

} // namespace kavu
