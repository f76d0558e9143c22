#include "Notifications.h"

namespace kavu {

bool NotificationSettings::allowsAlerts() const
{
    const bool authorised = authorization == NotificationAuthorization::authorized
        || authorization == NotificationAuthorization::provisional;
    return authorised && alertSetting == NotificationAlertSetting::enabled && alertStyle != NotificationAlertStyle::none;
}

} // namespace kavu
