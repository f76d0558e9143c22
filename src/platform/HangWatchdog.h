#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kavu {

// Notices the main thread stalling: a timer on the main thread ticks every
// quarter second, and a tick that arrives much later than due means the
// thread was busy that long. Monotonic time, so a suspend is no hang.
class HangWatchdog final : public QObject {
    Q_OBJECT
public:
    explicit HangWatchdog(qint64 thresholdMs = 2000, QObject* parent = nullptr);
    void start();
    // One tick at `nowMs` on the monotonic clock; called by the timer.
    void tick(qint64 nowMs);

    static constexpr int intervalMs = 250;

signals:
    void hangDetected(double seconds);

private:
    qint64 m_thresholdMs;
    qint64 m_lastTick = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace kavu
