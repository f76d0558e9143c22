/*
 * Filters the application's events and swallows quit events unless the predicate allows them.
 * Create it after the application object, or no filter is installed. The quit lock's former
 * setting returns on destruction.
 */
#include "QuitGuard.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QEvent>

namespace kavu {

QuitGuard::QuitGuard(std::function<bool()> allowed, QObject* parent)
    : QObject(parent)
    , m_allowed(std::move(allowed))
{
    m_quitLockWasEnabled = QCoreApplication::isQuitLockEnabled();
    QCoreApplication::setQuitLockEnabled(false);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QuitGuard::~QuitGuard()
{
    QCoreApplication::setQuitLockEnabled(m_quitLockWasEnabled);
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event)
{
    // An empty predicate refuses too.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !(m_allowed && m_allowed())) {
        logLine(QStringLiteral("a quit Kavu did not ask for was refused; it runs on"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavu
