#include "SaveRetry.h"

#include <QCoreApplication>
#include <QThread>

namespace kavu {

SaveRetry::SaveRetry(std::function<void()> retry) : m_retry(std::move(retry))
{
    m_timer.setInterval(kInterval);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_retry(); });
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &m_timer, [this] {
            if (m_timer.isActive())
                m_retry();
        });
}

// A store may write from another thread than its timer's: the timer is
// started and stopped on its own.
void SaveRetry::failed()
{
    if (QThread::currentThread() != m_timer.thread()) {
        QMetaObject::invokeMethod(&m_timer, [this] { failed(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_timer.isActive())
        m_timer.start();
}

void SaveRetry::succeeded()
{
    if (QThread::currentThread() != m_timer.thread()) {
        QMetaObject::invokeMethod(&m_timer, [this] { succeeded(); }, Qt::QueuedConnection);
        return;
    }
    m_timer.stop();
}

} // namespace kavu
