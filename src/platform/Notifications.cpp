/*
 * Decides whether notification settings let an alert show, and supplies the text for a desktop
 * whose notification settings cannot be opened.
 */
#include "Notifications.h"

#include "foundation/AppLanguage.h"

namespace kavu {

bool NotificationSettings::allowsAlerts() const
{
    // Ephemeral authorisation does not count: even with alerts enabled and a banner style the
    // result is false.
    const bool authorised = authorization == NotificationAuthorization::authorized
        || authorization == NotificationAuthorization::provisional;
    return authorised && alertSetting == NotificationAlertSetting::enabled && alertStyle != NotificationAlertStyle::none;
}

QString Notifications::noSettingsText()
{
    return kavu::tr("No encontramos los ajustes de notificaciones de tu escritorio. Revisa que haya un servicio de "
                    "notificaciones en marcha (el de tu escritorio, o uno como dunst o mako) y que no tenga silenciado "
                    "a Kavu.");
}

} // namespace kavu
