#pragma once

#include "Notifications.h"

#include <vector>

namespace kavu {

// Keeps what it is asked; answers with the settings it is given.
class FakeNotifications final : public Notifications {
public:
    QCoro::Task<NotificationSettings> settings() override
    {
        ++settingsReads;
        co_return current;
    }
    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        current = grantOnRequest
            ? NotificationSettings{NotificationAuthorization::authorized, NotificationAlertSetting::enabled,
                                   NotificationAlertStyle::banner}
            : NotificationSettings{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                   NotificationAlertStyle::none};
        co_return grantOnRequest;
    }
    QCoro::Task<bool> add(NotificationRequest request) override
    {
        added.push_back(std::move(request));
        co_return true;
    }
    void remove(const QString& identifier) override { removed.push_back(identifier); }
    void openSettings() override { ++settingsOpened; }

    NotificationSettings current;
    bool grantOnRequest = true;
    int settingsReads = 0;
    int authorizationRequests = 0;
    int settingsOpened = 0;
    std::vector<NotificationRequest> added;
    std::vector<QString> removed;
};

} // namespace kavu
