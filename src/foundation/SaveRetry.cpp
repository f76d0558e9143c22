#include "SaveRetry.h"

#include <QCoreApplication>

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

void SaveRetry::failed()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void SaveRetry::succeeded()
{
    m_timer.stop();
}

} // namespace kavu
