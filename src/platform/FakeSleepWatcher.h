#pragma once

#include "SleepWatcher.h"

namespace kavu {

// Sleep and wake when the test says so; counts the holds.
class FakeSleepWatcher final : public SleepWatcher {
public:
    void hold() override
    {
        if (!holding)
            ++holds;
        holding = true;
    }
    void release() override { holding = false; }
    bool isHolding() const override { return holding; }

    void sleep() { emit aboutToSleep(); }
    void wake() { emit woke(); }

    bool holding = false;
    int holds = 0;
};

} // namespace kavu
