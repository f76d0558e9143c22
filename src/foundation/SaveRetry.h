#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace kavu {

// What every store does with a write that failed: it keeps the change in
// memory and tries again every interval while something is unwritten, and
// once more before quit. The store calls failed() and succeeded() after
// each write; `retry` writes what is still unwritten.
class SaveRetry {
public:
    static constexpr std::chrono::seconds kInterval{30};

    explicit SaveRetry(std::function<void()> retry);
    SaveRetry(const SaveRetry&) = delete;
    SaveRetry& operator=(const SaveRetry&) = delete;

    void failed();
    void succeeded();
    bool pending() const { return m_timer.isActive(); }
    const QTimer& timer() const { return m_timer; }

private:
    std::function<void()> m_retry;
    QTimer m_timer;
};

} // namespace kavu
