#pragma once

#include <QObject>

namespace kavu {

// The computer's sleep and wake, and a hold that makes sleep wait while the
// application finishes something it must not leave half done.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepWatcher() override = default;

    // Asks the system to wait before sleeping until release(); a second hold
    // while one is held or asked for changes nothing.
    virtual void hold() = 0;
    // Lets the system sleep again; nothing when nothing is held.
    virtual void release() = 0;
    // A hold is asked for or held.
    virtual bool isHolding() const = 0;

signals:
    void aboutToSleep();
    void woke();
};

} // namespace kavu
