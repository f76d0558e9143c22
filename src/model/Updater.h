#pragma once

namespace kavu {

class AppModel;

// The shell's updater. It keeps the model only to ask isBusyForUpdate()
// before it installs an update and relaunches.
class Updater {
public:
    virtual ~Updater() = default;
    // Returns at once; starts the update check once, when configured.
    virtual void start(AppModel& model) = 0;
};

} // namespace kavu
