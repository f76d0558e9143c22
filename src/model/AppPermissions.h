#pragma once

#include "platform/Permissions.h"

#include <functional>
#include <memory>

namespace kavu {

class AppModel;

// The calendar's access as a permission: no folder chosen is not
// determined, a readable one authorised, any other denied.
Access calendarAccess(const AppModel& model);

// The desktop's permissions over the model's sound server, notification
// service and calendar. A calendar request opens the calendar's folder
// chooser; `openCalendarSettings` shows Kavu's calendar-folder setting.
std::unique_ptr<Permissions> makeAppPermissions(AppModel& model, std::function<void()> openCalendarSettings);

} // namespace kavu
