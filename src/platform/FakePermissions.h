#pragma once

#include "Permissions.h"

#include <QStringList>

#include <map>

namespace kavu {

// Permissions held in memory. A request turns a status that was never asked
// into the answer set for it; every opened pane is recorded.
class FakePermissions final : public Permissions {
public:
    std::map<Permission, Access> statuses{{Permission::microphone, Access::authorized},
                                          {Permission::systemAudio, Access::notDetermined},
                                          {Permission::notifications, Access::authorized},
                                          {Permission::calendar, Access::notDetermined}};
    std::map<Permission, Access> answers;
    std::map<Permission, int> requests;
    QStringList openedPanes;
    // Whether the desktop has a program for the panes.
    bool settingsFound = true;

    QCoro::Task<Access> status(Permission permission) override { co_return statuses[permission]; }
    QCoro::Task<Access> request(Permission permission) override
    {
        ++requests[permission];
        if (statuses[permission] == Access::notDetermined && answers.count(permission))
            statuses[permission] = answers[permission];
        co_return statuses[permission];
    }
    bool openSettings(const QString& pane) override
    {
        openedPanes << pane;
        return settingsFound;
    }
};

} // namespace kavu
