#pragma once

#include "foundation/BackgroundWork.h"

#include <QSemaphore>

#include <atomic>
#include <functional>

namespace kavu::test {

// Holds the first worker that calls `hook()` until `release()`, so a test can
// look at what happened before the rest of the work. However the test ends,
// the worker goes on and the background pool is waited for.
class HeldWorker {
public:
    ~HeldWorker()
    {
        m_goOn.release(1000);
        backgroundPool().waitForDone();
    }

    std::function<void()> hook()
    {
        return [this] {
            if (!m_held.exchange(true)) {
                m_reached.release();
                m_goOn.acquire();
            }
        };
    }
    // The worker reached the hook (within 30 s).
    bool reached() { return m_reached.tryAcquire(1, 30'000); }
    void release() { m_goOn.release(); }

private:
    QSemaphore m_reached, m_goOn;
    std::atomic<bool> m_held = false;
};

} // namespace kavu::test
