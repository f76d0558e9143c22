#pragma once

#include <mutex>

namespace kavu {

// Lets exactly one of several racing completions finish a waiting operation.
class ResumeOnce {
public:
    // True for the first caller only.
    bool claim()
    {
        std::lock_guard guard(m_lock);
        if (m_done)
            return false;
        m_done = true;
        return true;
    }
    bool isDone()
    {
        std::lock_guard guard(m_lock);
        return m_done;
    }

private:
    std::mutex m_lock;
    bool m_done = false;
};

} // namespace kavu
