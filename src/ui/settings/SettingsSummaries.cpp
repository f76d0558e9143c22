#include "SettingsViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"

#include <QVariantMap>

#include <algorithm>
#include <set>

namespace kavu {

namespace {

const QString kCreditLineKey = QStringLiteral("creditLine");

} // namespace

void SettingsViewModel::connectSummaries()
{
    // The library tells before it changes: redraw once the change is in.
    connect(&m_model->voices(), &VoiceLibrary::aboutToChange, this, &SettingsViewModel::summariesChanged,
            Qt::QueuedConnection);
    // The meetings' voice files go after the call: "any voice data" changes then.
    connect(m_model, &AppModel::allVoicesDeleted, this, &SettingsViewModel::summariesChanged);
}

bool SettingsViewModel::creditLine() const
{
    // True when absent or not a Boolean.
    return m_model->settings().boolValue(kCreditLineKey, true);
}

void SettingsViewModel::setCreditLine(bool on)
{
    m_model->settings().setBool(kCreditLineKey, on);
    emit summariesChanged();
}

bool SettingsViewModel::voicesEnabled() const
{
    return m_model->voices().isEnabled();
}

bool SettingsViewModel::hasVoiceData() const
{
    return m_model->hasVoiceData();
}

QVariantList SettingsViewModel::voices() const
{
    QVariantList out;
    for (const VoiceProfile& profile : m_model->voices().profiles()) {
        // A voice being deleted is already gone for the user.
        if (m_model->isDeletingVoice(profile.id))
            continue;
        out << QVariantMap{{QStringLiteral("id"), profile.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), profile.name},
                           {QStringLiteral("summary"), voiceSummary(profile)}};
    }
    return out;
}

void SettingsViewModel::flipVoiceMemory(bool on)
{
    if (!on && m_model->hasVoiceData()) {
        m_askDeleteVoicesOnDisable = true;
        emit summariesChanged();
        return;
    }
    m_model->voices().setEnabled(on);
    emit summariesChanged();
}

void SettingsViewModel::deleteVoicesAndDisable()
{
    m_model->voices().setEnabled(false);
    m_model->deleteAllVoices();
    closeDisableDialog();
}

void SettingsViewModel::disableKeepingVoices()
{
    m_model->voices().setEnabled(false);
    closeDisableDialog();
}

void SettingsViewModel::closeDisableDialog()
{
    m_askDeleteVoicesOnDisable = false;
    emit summariesChanged();
}

void SettingsViewModel::setAskDeleteAllVoices(bool on)
{
    if (m_askDeleteAllVoices == on)
        return;
    m_askDeleteAllVoices = on;
    emit summariesChanged();
}

void SettingsViewModel::deleteAllVoices()
{
    m_model->deleteAllVoices();
    setAskDeleteAllVoices(false);
    emit summariesChanged();
}

QString SettingsViewModel::voiceToDeleteID() const
{
    // Only a row whose profile is still exactly the one pressed asks.
    if (!m_voiceToDelete)
        return {};
    const auto& profiles = m_model->voices().profiles();
    if (std::ranges::find(profiles, *m_voiceToDelete) == profiles.end())
        return {};
    return m_voiceToDelete->id.toString(QUuid::WithoutBraces);
}

QString SettingsViewModel::voiceToDeleteName() const
{
    return voiceToDeleteID().isEmpty() ? QString() : m_voiceToDelete->name;
}

void SettingsViewModel::askDeleteVoice(const QString& id)
{
    const QUuid wanted(id);
    for (const VoiceProfile& profile : m_model->voices().profiles()) {
        if (profile.id == wanted) {
            m_voiceToDelete = profile;
            emit summariesChanged();
            return;
        }
    }
}

void SettingsViewModel::confirmDeleteVoice()
{
    const auto profile = m_voiceToDelete;
    m_voiceToDelete.reset();
    if (profile)
        m_model->deleteVoice(profile->id);
    emit summariesChanged();
}

void SettingsViewModel::closeVoiceDialog()
{
    if (!m_voiceToDelete)
        return;
    m_voiceToDelete.reset();
    emit summariesChanged();
}

QString SettingsViewModel::voiceSummary(const VoiceProfile& profile)
{
    std::set<QString> names;
    QDateTime latest;
    for (const VoiceSample& sample : profile.samples) {
        names.insert(sample.appName);
        if (!latest.isValid() || sample.date > latest)
            latest = sample.date;
    }
    if (profile.samples.empty())
        latest = profile.updatedAt;
    const QStringList applications(names.begin(), names.end());
    const QString count = profile.samples.size() == 1
        ? kavu::tr("1 muestra")
        : kavu::tr("%1 muestras").arg(qsizetype(profile.samples.size()));
    // The abbreviated style: "2 mar 2026", "Mar 2, 2026".
    const QLocale locale = AppLanguage::locale();
    const QString date = locale.toString(latest.toLocalTime().date(), locale.language() == QLocale::English
                                                                          ? QStringLiteral("MMM d, yyyy")
                                                                          : QStringLiteral("d MMM yyyy"));
    return count + QStringLiteral(" · ") + applications.join(QStringLiteral(", ")) + QStringLiteral(" · ")
        + kavu::tr("última %1").arg(date);
}

} // namespace kavu
