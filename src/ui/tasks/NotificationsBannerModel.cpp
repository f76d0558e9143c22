/*
 * Decides whether the notifications warning shows, and carries out its two answers. Nothing is
 * cached: shown() asks the held model on each read, and connectModel forwards several model
 * signals as changed so that bindings read it again. With no model the warning stays hidden and
 * both answers do nothing.
 */
#include "ui/tasks/NotificationsBannerModel.h"

#include "foundation/Settings.h"
#include "model/AppModel.h"

namespace kavu {

namespace {

const QString kDismissedKey = QStringLiteral("notificationsBannerDismissed");

} // namespace

NotificationsBannerModel::NotificationsBannerModel(QObject* parent)
    : QObject(parent)
{
}

void NotificationsBannerModel::connectModel(AppModel& model)
{
    connect(&model, &AppModel::changed, this, &NotificationsBannerModel::changed);
    connect(&model, &AppModel::notificationsAllowedChanged, this, &NotificationsBannerModel::changed);
    connect(&model, &AppModel::briefsEnabledChanged, this, &NotificationsBannerModel::changed);
    connect(&model, &AppModel::weeklyDigestEnabledChanged, this, &NotificationsBannerModel::changed);
}

bool NotificationsBannerModel::dismissed() const
{
    return m_model && m_model->settings().boolValue(kDismissedKey, false);
}

bool NotificationsBannerModel::shown() const
{
    if (!m_model || !m_model->wantsNotifications() || dismissed())
        return false;
    // An empty optional means the permission is not known yet and hides the warning just as true
    // does.
    const std::optional<bool>& allowed = m_model->notificationsAllowed();
    return allowed.has_value() && !*allowed;
}

void NotificationsBannerModel::allow()
{
    if (m_model)
        m_model->allowNotifications();
}

void NotificationsBannerModel::dismiss()
{
    if (!m_model)
        return;
    // Stored before the signal, because a directly connected listener reads shown() at once.
    m_model->settings().setBool(kDismissedKey, true);
    emit changed();
}

} // namespace kavu
