/*
 * Measures how late each timer tick arrives and signals a hang once the delay reaches the
 * threshold.
 */
#include "HangWatchdog.h"

namespace kavu {

HangWatchdog::HangWatchdog(qint64 thresholdMs, QObject* parent)
    : QObject(parent)
    , m_thresholdMs(thresholdMs)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(m_clock.elapsed()); });
}

void HangWatchdog::start()
{
    m_clock.start();
    m_lastTick = -1;
    m_timer.start();
}

void HangWatchdog::tick(qint64 nowMs)
{
    if (m_lastTick >= 0) {
        // With a threshold of 2000, a tick 2600 ms after the last is 2350 ms late and reports 2.35
        // seconds.
        const qint64 late = nowMs - m_lastTick - intervalMs;
        if (late >= m_thresholdMs)
            emit hangDetected(double(late) / 1000.0);
    }
    m_lastTick = nowMs;
}

} // namespace kavu
