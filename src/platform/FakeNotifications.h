/*
 * Plays the notification service in memory, with coroutines that finish without waiting on
 * anything. Each added request is logged, and one with a delay or a fire time also joins a pending
 * list that later adds, removals and queries work on. No timer runs and staleAt is not looked at,
 * so nothing fires when its time comes.
 */
#pragma once

#include "Notifications.h"

#include <algorithm>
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
        // The whole of `current` is replaced, so a later settings() agrees with this answer and
        // values set beforehand are lost.
        current = grantOnRequest
            ? NotificationSettings{NotificationAuthorization::authorized, NotificationAlertSetting::enabled,
                                   NotificationAlertStyle::banner}
            : NotificationSettings{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                   NotificationAlertStyle::none};
        co_return grantOnRequest;
    }
    // A request with a delay or a trigger stays pending until removed or
    // replaced; failing requests are neither kept nor pending.
    QCoro::Task<bool> add(NotificationRequest request) override
    {
        // Logged before the failure check, so `added` lists failed requests too. A failure returns
        // before `pending` is touched, which leaves an earlier request with the same identifier
        // waiting.
        added.push_back(request);
        if (failAdds)
            co_return false;
        // Runs for immediate requests as well: adding "x" without a delay cancels a pending "x"
        // and puts nothing in its place.
        std::erase_if(pending, [&](const NotificationRequest& p) { return p.identifier == request.identifier; });
        if (request.fireAt || request.delaySeconds > 0)
            pending.push_back(std::move(request));
        co_return true;
    }
    void remove(const QString& identifier) override
    {
        // Logged even when nothing pending matches.
        removed.push_back(identifier);
        std::erase_if(pending, [&](const NotificationRequest& p) { return p.identifier == identifier; });
    }
    QCoro::Task<QStringList> pendingIdentifiers() override
    {
        QStringList ids;
        for (const NotificationRequest& p : pending)
            ids << p.identifier;
        co_return ids;
    }
    const NotificationRequest* pendingRequest(const QString& identifier) const
    {
        const auto found = std::ranges::find(pending, identifier, &NotificationRequest::identifier);
        // The pointer leads into `pending`, so it holds only until that vector next changes.
        return found == pending.end() ? nullptr : &*found;
    }
    // A click on a shown notification.
    void click(const QVariantMap& userInfo) const { activated(userInfo); }
    bool openSettings() override
    {
        ++settingsOpened;
        return settingsOpen;
    }

    NotificationSettings current;
    bool grantOnRequest = true;
    int settingsReads = 0;
    int authorizationRequests = 0;
    int settingsOpened = 0;
    bool settingsOpen = true; // what openSettings() answers
    bool failAdds = false;
    std::vector<NotificationRequest> added;
    std::vector<QString> removed;
    std::vector<NotificationRequest> pending;
};

} // namespace kavu
