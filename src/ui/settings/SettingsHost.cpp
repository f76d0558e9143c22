/*
 * Builds the settings view models once QML has set the properties, then emits ready() so that
 * bindings read the new objects. Until then both getters return null.
 */
#include "SettingsHost.h"

#include "PermissionsSectionViewModel.h"
#include "SettingsViewModel.h"
#include "backend/Account.h"
#include "foundation/Log.h"
#include "model/AppModel.h"

namespace kavu {

SettingsHost::SettingsHost(QObject* parent)
    : QObject(parent)
{
}

SettingsHost::~SettingsHost() = default;

QObject* SettingsHost::settings() const
{
    return m_settings.get();
}

QObject* SettingsHost::permissionsSection() const
{
    return m_permissions.get();
}

void SettingsHost::componentComplete()
{
    auto* model = qobject_cast<AppModel*>(m_model);
    auto* account = qobject_cast<Account*>(m_account);
    // Without a model nothing is built and ready() is not emitted, whereas a missing account is
    // replaced by the shared one.
    if (!model) {
        logWarning(QStringLiteral("settings window without the application model"));
        return;
    }
    if (!account)
        account = &Account::shared();
    SettingsViewModel::Actions actions;
    actions.openOnboarding = [this] { emit openWindow(QStringLiteral("onboarding")); };
    m_settings = std::make_unique<SettingsViewModel>(*model, *account, std::move(actions));
    // The callback keeps a raw pointer to m_settings. That holds because m_permissions is declared
    // after it and is therefore destroyed first.
    if (Permissions* permissions = Permissions::shared())
        m_permissions = std::make_unique<PermissionsSectionViewModel>(
            *permissions, *model, [settings = m_settings.get()] { settings->chooseCalendarFolder(); });
    else
        logWarning(QStringLiteral("settings window without the desktop's permissions"));
    emit ready();
}

} // namespace kavu
