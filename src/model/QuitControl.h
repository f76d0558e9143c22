#pragma once

namespace kavu {

// The application shell's quit gate. While quits are not allowed, a quit the
// application asks for itself only closes its windows; the relaunch after a
// change of interface language allows it first.
class QuitControl {
public:
    virtual ~QuitControl() = default;
    virtual void setAllowsQuit(bool allows) = 0;
    // Asks the application to end, as the user's quit does.
    virtual void terminate() = 0;
};

} // namespace kavu
