#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <QCoroTask>

namespace kavu {

// Numbered as the notification centre of the original platform numbers them,
// since the log line prints the numbers.
enum class NotificationAuthorization { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };
enum class NotificationAlertSetting { notSupported = 0, disabled = 1, enabled = 2 };
enum class NotificationAlertStyle { none = 0, banner = 1, alert = 2 };

struct NotificationSettings {
    NotificationAuthorization authorization = NotificationAuthorization::notDetermined;
    NotificationAlertSetting alertSetting = NotificationAlertSetting::notSupported;
    NotificationAlertStyle alertStyle = NotificationAlertStyle::none;

    // Authorised or provisional, alerts enabled, a style other than none.
    bool allowsAlerts() const;
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    bool sound = true;       // the default notification sound, else none
    double delaySeconds = 0; // shown after this long; 0 shows at once
    // A calendar trigger: shown when the local wall clock reaches this
    // moment (to the second); takes the place of the delay.
    std::optional<QDateTime> fireAt;
    // Past this moment the request is dropped unseen: a reminder for a
    // meeting that has begun, or news gone stale while Kavu was not running.
    std::optional<QDateTime> staleAt;
    QVariantMap userInfo; // handed back when the notification is clicked
};

// The desktop's notification service. A request's identifier stands for the
// one notification it shows: a later request with the same identifier
// replaces the pending or shown one. Main thread only.
class Notifications {
public:
    virtual ~Notifications() = default;

    virtual QCoro::Task<NotificationSettings> settings() = 0;
    // Asks for alerts and sounds; true when granted.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // False when the request could not be handed to the service.
    virtual QCoro::Task<bool> add(NotificationRequest request) = 0;
    // Drops the pending request and closes the shown notification.
    virtual void remove(const QString& identifier) = 0;
    // The identifiers of the requests still waiting for their time.
    virtual QCoro::Task<QStringList> pendingIdentifiers() = 0;
    // Brings up the desktop's notification settings where it has them; false
    // when none could be opened.
    virtual bool openSettings() = 0;
    // What to say when openSettings() found nothing to open.
    static QString noSettingsText();

    // Called with a clicked notification's user info.
    void setActivationHandler(std::function<void(const QVariantMap&)> handler) { m_onActivated = std::move(handler); }

protected:
    void activated(const QVariantMap& userInfo) const
    {
        if (m_onActivated)
            m_onActivated(userInfo);
    }

private:
    std::function<void(const QVariantMap&)> m_onActivated;
};

} // namespace kavu
