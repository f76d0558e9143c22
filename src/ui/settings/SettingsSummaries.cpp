/*
 * Keeps the state of the summaries tab: the credit line, the voice memory switch, the remembered
 * voices and the dialogs about deleting them. The handlers change the settings, the voice library
 * or a dialog field and then call deriveSummaries, which copies what the tab shows into members
 * and emits summariesChanged. Whether voice data is left is looked up apart, and a changed answer
 * arrives later through the same signal. Changes made elsewhere enter through the connections set
 * up in connectSummaries.
 */
#include "SettingsViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"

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
    connect(&m_model->voices(), &VoiceLibrary::aboutToChange, this, [this] { deriveSummaries(true); },
            Qt::QueuedConnection);
    // The meetings' voice files go after the call: "any voice data" changes then.
    connect(m_model, &AppModel::allVoicesDeleted, this, [this] { deriveSummaries(true); });
    // A meeting processed or removed may bring or take a voice file.
    connect(&m_model->store(), &MeetingStore::meetingsChanged, this, [this] {
        // Nothing else on the tab is derived here. The look emits only if its answer differs from
        // the kept one, so a meeting without effect on voice data redraws nothing.
        ++m_derivations[size_t(Tab::summaries)];
        lookForVoiceData();
    });
}

// Every member is filled before the single emit at the end, so QML never reads a half-updated tab.
// With lookAgain, a look is started as well.
void SettingsViewModel::deriveSummaries(bool lookAgain)
{
    ++m_derivations[size_t(Tab::summaries)];
    // True when absent or not a Boolean.
    m_creditLine = m_model->settings().boolValue(kCreditLineKey, true);
    m_voicesEnabled = m_model->voices().isEnabled();
    m_voices.clear();
    for (const VoiceProfile& profile : m_model->voices().profiles()) {
        // A voice being deleted is already gone for the user.
        if (m_model->isDeletingVoice(profile.id))
            continue;
        m_voices << QVariantMap{{QStringLiteral("id"), profile.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("name"), profile.name},
                                {QStringLiteral("summary"), voiceSummary(profile)}};
    }
    // Only a row whose profile is still exactly the one pressed asks.
    const auto& profiles = m_model->voices().profiles();
    // The comparison takes the whole profile, not just its id. If the pressed profile has changed
    // or gone, id and name become empty and the tab has no voice to ask about.
    const bool asks = m_voiceToDelete && std::ranges::find(profiles, *m_voiceToDelete) != profiles.end();
    m_voiceToDeleteID = asks ? m_voiceToDelete->id.toString(QUuid::WithoutBraces) : QString();
    m_voiceToDeleteName = asks ? m_voiceToDelete->name : QString();
    if (lookAgain)
        lookForVoiceData();
    emit summariesChanged();
}

void SettingsViewModel::lookForVoiceData()
{
    // The found answer is compared with the kept one first, so the signal goes out only on a real
    // change.
    m_voiceData.start(this, m_model->voiceDataCheck(), [this](bool found) {
        if (found == m_hasVoiceData)
            return;
        m_hasVoiceData = found;
        emit summariesChanged();
    });
}

void SettingsViewModel::setCreditLine(bool on)
{
    m_model->settings().setBool(kCreditLineKey, on);
    deriveSummaries();
}

void SettingsViewModel::flipVoiceMemory(bool on)
{
    // The kept answer, unless a look is under way.
    const bool data = m_voiceData.running() ? m_model->hasVoiceData() : m_hasVoiceData;
    // Turning the memory off while voice data exists only raises the question and leaves the
    // library alone. With no data, or when turning it on, the change is made at once. Deriving in
    // the asking case emits the signal, so QML reads voicesEnabled again, which is still the
    // library's value.
    if (!on && data) {
        m_askDeleteVoicesOnDisable = true;
        deriveSummaries();
        return;
    }
    m_model->voices().setEnabled(on);
    deriveSummaries();
}

void SettingsViewModel::deleteVoicesAndDisable()
{
    m_model->voices().setEnabled(false);
    m_model->deleteAllVoices();
    // Closing the dialog derives the tab, so it comes last, after the library has been switched
    // off.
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
    deriveSummaries();
}

void SettingsViewModel::setAskDeleteAllVoices(bool on)
{
    if (m_askDeleteAllVoices == on)
        return;
    m_askDeleteAllVoices = on;
    deriveSummaries();
}

void SettingsViewModel::deleteAllVoices()
{
    // Clearing the question derives only if it was open, so the tab is derived once more with a
    // new look for voice data.
    m_model->deleteAllVoices();
    setAskDeleteAllVoices(false);
    deriveSummaries(true);
}

void SettingsViewModel::askDeleteVoice(const QString& id)
{
    // Text that is no valid UUID gives a null QUuid. An id that matches no profile leaves the
    // current question as it is.
    const QUuid wanted(id);
    for (const VoiceProfile& profile : m_model->voices().profiles()) {
        if (profile.id == wanted) {
            // A copy is held, not a pointer into the library, so it outlives changes there and can
            // be compared with the live profiles.
            m_voiceToDelete = profile;
            deriveSummaries();
            return;
        }
    }
}

void SettingsViewModel::confirmDeleteVoice()
{
    // The copy is taken and the question cleared before the deletion, so a derivation set off
    // meanwhile no longer finds it pending.
    const auto profile = m_voiceToDelete;
    m_voiceToDelete.reset();
    if (profile)
        m_model->deleteVoice(profile->id);
    deriveSummaries();
}

void SettingsViewModel::closeVoiceDialog()
{
    if (!m_voiceToDelete)
        return;
    m_voiceToDelete.reset();
    deriveSummaries();
}

// Builds a line such as "3 muestras · A, B · última 2 mar 2026" from two samples made in B and one
// in A. The set drops repeated application names and sorts the rest.
QString SettingsViewModel::voiceSummary(const VoiceProfile& profile)
{
    std::set<QString> names;
    QDateTime latest;
    for (const VoiceSample& sample : profile.samples) {
        names.insert(sample.appName);
        // The first sample always sets the date, because latest starts out invalid.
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
    // The day is taken in local time, so a sample made close to midnight UTC may show the
    // neighbouring date.
    const QString date = locale.toString(latest.toLocalTime().date(), locale.language() == QLocale::English
                                                                          ? QStringLiteral("MMM d, yyyy")
                                                                          : QStringLiteral("d MMM yyyy"));
    return count + QStringLiteral(" · ") + applications.join(QStringLiteral(", ")) + QStringLiteral(" · ")
        + kavu::tr("última %1").arg(date);
}

} // namespace kavu
