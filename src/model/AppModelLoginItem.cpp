#include "AppModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/LoginItem.h"

namespace kavu {

namespace {
const QString kConfigured = QStringLiteral("didConfigureLoginItem");

bool isOn(LoginItem::Status status)
{
    return status == LoginItem::Status::enabled || status == LoginItem::Status::requiresApproval;
}
} // namespace

void AppModel::registerLoginItemIfNeeded()
{
    // Once registered, never again: a user who switched it off keeps it off.
    // Settings that cannot be read nor written cannot say whether that was
    // done, and registering at every start would undo that switch.
    if (m_settings->readOnlyReason()) {
        logLine(QStringLiteral("los ajustes no se pueden guardar; el inicio automático se deja como está"));
    } else if (!m_settings->boolValue(kConfigured, false)) {
        setLaunchesAtLogin(true);
        if (isOn(m_loginItem->status()))
            m_settings->setBool(kConfigured, true);
    }
    refreshLaunchAtLoginStatus();
}

void AppModel::setLaunchesAtLogin(bool on)
{
    const auto result = on ? m_loginItem->registerItem() : m_loginItem->unregisterItem();
    if (!result)
        setLastError(kavu::tr("No se pudo cambiar el inicio automático: ") + result.error());
    refreshLaunchAtLoginStatus();
}

void AppModel::refreshLaunchAtLoginStatus()
{
    const LoginItem::Status status = m_loginItem->status();
    const bool on = isOn(status);
    const bool needsApproval = status == LoginItem::Status::requiresApproval;
    if (m_launchesAtLogin != on) {
        m_launchesAtLogin = on;
        emit launchesAtLoginChanged();
    }
    if (m_loginItemNeedsApproval != needsApproval) {
        m_loginItemNeedsApproval = needsApproval;
        emit loginItemNeedsApprovalChanged();
    }
}

} // namespace kavu
