/*
 * Keeps the state and texts of the update window in step with the update engine. A user's check
 * arrives through Updates::userCheckStarted and the engine's signals then move the state on, while
 * install() and close() carry the user's answer back to the engine. The state string decides the
 * title, the message and whether installing is possible, so changes to it must be followed by
 * changed(). The item on offer is kept beside it for the notes and the version shown.
 */
#include "UpdateWindowModel.h"

#include "UpdateEngine.h"
#include "Updates.h"
#include "foundation/AppLanguage.h"

#include <QCoreApplication>

namespace kavu {

UpdateWindowModel::UpdateWindowModel(Updates& updates, QObject* parent)
    : QObject(parent)
    , m_updates(updates)
{
    connect(&updates, &Updates::userCheckStarted, this, [this] {
        // An update on offer or an install under way stays what the window
        // shows.
        if (m_state == QLatin1String("available") || m_state == QLatin1String("installing")
            || m_state == QLatin1String("waiting")) {
            emit showRequested();
            return;
        }
        // Drops the item of an earlier failed install, so its notes don't show during the new
        // check.
        m_item.reset();
        setState(QStringLiteral("checking"));
        emit showRequested();
    });
    // The controller may be created after this model, so it is attached both now, if there is one,
    // and whenever Updates announces it.
    connect(&updates, &Updates::controllerChanged, this, [this] { attach(m_updates.controller()); });
    attach(updates.controller());
}

void UpdateWindowModel::attach(UpdateEngine* engine)
{
    // Attaching the same engine twice would connect its signals twice and run each handler two
    // times.
    if (!engine || engine == m_engine)
        return;
    m_engine = engine;
    connect(engine, &UpdateEngine::showUpdate, this, [this](const UpdateItem& item) {
        m_item = item;
        setState(QStringLiteral("available"));
        emit showRequested();
    });
    // The results of a check don't ask for the window, since userCheckStarted already did when the
    // check began.
    connect(engine, &UpdateEngine::upToDate, this, [this] { setState(QStringLiteral("upToDate")); });
    connect(engine, &UpdateEngine::checkFailed, this, [this] { setState(QStringLiteral("checkFailed")); });
    connect(engine, &UpdateEngine::installPostponed, this, [this](const UpdateItem& item) {
        m_item = item;
        setState(QStringLiteral("waiting"));
    });
    // The window may have been closed while the install went on, so a failure asks for it again.
    connect(engine, &UpdateEngine::installFailed, this, [this] {
        setState(QStringLiteral("installFailed"));
        emit showRequested();
    });
}

QString UpdateWindowModel::title() const
{
    if (m_state == QLatin1String("checking"))
        return kavu::tr("Buscando actualizaciones…");
    if (m_state == QLatin1String("available") || m_state == QLatin1String("installing")
        || m_state == QLatin1String("waiting"))
        return kavu::tr("Hay una versión nueva de Kavu");
    if (m_state == QLatin1String("upToDate"))
        return kavu::tr("Kavu está al día");
    if (m_state == QLatin1String("checkFailed"))
        return kavu::tr("No se pudo buscar actualizaciones");
    if (m_state == QLatin1String("installFailed"))
        return kavu::tr("No se pudo instalar la actualización");
    // The state is empty before the first check and after a close that ends the session.
    return QString();
}

QString UpdateWindowModel::message() const
{
    const QString current = m_engine ? m_engine->currentVersion() : QCoreApplication::applicationVersion();
    const QString found = m_item ? m_item->displayVersion : QString();
    if (m_state == QLatin1String("available"))
        return kavu::tr("Kavu %1 está disponible. Tienes la versión %2.").arg(found, current);
    if (m_state == QLatin1String("installing"))
        return kavu::tr("Descargando Kavu %1…").arg(found);
    if (m_state == QLatin1String("waiting"))
        return kavu::tr("Kavu %1 se instalará en cuanto termine la grabación o el resumen en curso.").arg(found);
    if (m_state == QLatin1String("upToDate"))
        return kavu::tr("Tienes la versión más reciente (%1).").arg(current);
    if (m_state == QLatin1String("checkFailed"))
        return kavu::tr("Comprueba la conexión e inténtalo de nuevo más tarde.");
    if (m_state == QLatin1String("installFailed"))
        return kavu::tr("Kavu sigue en la versión %1. Inténtalo de nuevo más tarde.").arg(current);
    return QString();
}

void UpdateWindowModel::install()
{
    // Only "available" passes, so a second click finds "installing" and does nothing.
    if (!canInstall() || !m_engine || !m_item)
        return;
    // Set before the engine is called, so a state the engine signals from within install() is not
    // overwritten by "installing".
    setState(QStringLiteral("installing"));
    m_engine->install(*m_item);
}

void UpdateWindowModel::close()
{
    // An install under way or waiting for idle goes on without the window.
    if (m_state == QLatin1String("available") && m_engine)
        m_engine->dismiss();
    // Keeping the state and item here lets the next user check show the running install again
    // instead of "checking".
    if (m_state != QLatin1String("installing") && m_state != QLatin1String("waiting")) {
        m_item.reset();
        m_state.clear();
        emit changed();
    }
    emit closeRequested();
}

void UpdateWindowModel::setState(const QString& state)
{
    m_state = state;
    emit changed();
}

} // namespace kavu
