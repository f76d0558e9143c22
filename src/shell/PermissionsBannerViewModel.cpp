/*
 * Works out which permissions are missing and offers the buttons that deal with them. rows() is
 * built afresh on each read from the model, the settings and a few flags kept here; each button
 * carries an id that comes back through press(). Whatever alters an answer must emit changed(), or
 * the view keeps showing the old rows. The microphone's status is the one model answer cached
 * here, and refreshMicrophone() renews it.
 */
#include "PermissionsBannerViewModel.h"

#include "ShellModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "platform/DesktopPermissions.h"

#include <QVariantMap>

namespace kavu {

namespace {

const QString kDismissedKey = QStringLiteral("calendarBannerDismissed");

QVariantMap button(const QString& id, const QString& label, bool prominent, bool enabled = true)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("prominent"), prominent},
            {QStringLiteral("enabled"), enabled}};
}

} // namespace

PermissionsBannerViewModel::PermissionsBannerViewModel(ShellModel& model, Settings& settings, bool compact,
                                                       Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_settings(settings)
    , m_compact(compact)
    , m_actions(std::move(actions))
    , m_microphone(model.microphoneAccess())
{
    // The model's changes are passed straight on, because the system audio and calendar answers
    // are read from it on demand.
    connect(&m_model, &ShellModel::changed, this, &PermissionsBannerViewModel::changed);
    // A microphone plugged in or removed shows without a restart.
    connect(&m_model, &ShellModel::audioSourcesChanged, this, &PermissionsBannerViewModel::refreshMicrophone);
}

bool PermissionsBannerViewModel::microphoneMissing() const
{
    // Anything short of authorized counts as missing, the undetermined state included.
    return m_microphone != Access::authorized;
}

bool PermissionsBannerViewModel::systemAudioMissing() const
{
    // A definite answer decides: false shows the row, true hides it. Without an answer the row
    // shows only while there are no meetings yet, so somebody with earlier recordings is not
    // bothered by it.
    if (const auto heard = m_model.systemAudioHeard())
        return !*heard;
    return !m_model.hasMeetings();
}

bool PermissionsBannerViewModel::calendarMissing() const
{
    if (m_compact)
        return false;
    // The calendar must be both switched on and authorized; either one alone still counts as
    // missing.
    if (m_model.calendarEnabled() && m_model.calendarAuthorized())
        return false;
    // Once dismissed, the row stays hidden for as long as the flag is stored, even if calendar
    // access is lost later.
    return !m_settings.boolValue(kDismissedKey, false);
}

bool PermissionsBannerViewModel::isEmpty() const
{
    return !microphoneMissing() && !systemAudioMissing() && !calendarMissing();
}

QVariantList PermissionsBannerViewModel::rows() const
{
    QVariantList rows;
    if (microphoneMissing()) {
        // Undetermined gets the button that reads the status again; every other missing state gets
        // the one for the sound settings.
        const bool undetermined = m_microphone == Access::notDetermined;
        rows << QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("microphone")},
            {QStringLiteral("symbol"), QStringLiteral("mic.slash")},
            {QStringLiteral("title"), kavu::tr("Kavu no puede grabar tu voz")},
            {QStringLiteral("important"), true},
            {QStringLiteral("detail"), m_noSoundSettings ? DesktopPermissions::noSoundSettingsText()
                                                         : kavu::tr("Falta el permiso del micrófono. Abre la configuración de sonido del escritorio y elige un micrófono para Kavu.")},
            {QStringLiteral("buttons"), QVariantList{undetermined ? button(QStringLiteral("micAllow"), kavu::tr("Permitir"), true)
                                                                  : button(QStringLiteral("micSettings"), kavu::tr("Abrir Configuración"), true)}},
        };
    }
    if (systemAudioMissing()) {
        // True only for a definite "not heard". An unanswered check compares unequal to false, so
        // it gets the permission title and no settings button.
        const bool silent = m_model.systemAudioHeard() == std::optional<bool>(false);
        QVariantList buttons;
        if (silent)
            buttons << button(QStringLiteral("audioSettings"), kavu::tr("Abrir Configuración"), false);
        // Disabled during a check and during a recording; press() tests the same two conditions
        // again, so an id sent anyway starts nothing.
        buttons << button(QStringLiteral("audioCheck"), m_checking ? kavu::tr("Comprobando…") : kavu::tr("Comprobar"), true,
                          !m_checking && !m_model.recordingID());
        rows << QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("systemAudio")},
            {QStringLiteral("symbol"), QStringLiteral("speaker.slash")},
            {QStringLiteral("title"), silent ? kavu::tr("Kavu no oye a los demás participantes") : kavu::tr("Falta el permiso del audio del sistema")},
            {QStringLiteral("important"), true},
            {QStringLiteral("detail"), m_noSoundSettings ? DesktopPermissions::noSoundSettingsText()
                                                         : kavu::tr("Solo se graba tu voz. Abre la configuración de sonido del escritorio, comprueba que la salida que usas no esté silenciada y pulsa Comprobar.")},
            {QStringLiteral("buttons"), buttons},
        };
    }
    if (calendarMissing()) {
        rows << QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("calendar")},
            {QStringLiteral("symbol"), QStringLiteral("calendar.badge.exclamationmark")},
            {QStringLiteral("title"), kavu::tr("Kavu no ve tu calendario")},
            {QStringLiteral("important"), false},
            {QStringLiteral("detail"), kavu::tr("Sin él, tus reuniones no toman el nombre del evento ni saben quién fue invitado. Ve a Ajustes de Kavu › Grabación › Calendario y elige la carpeta de tus calendarios.")},
            {QStringLiteral("buttons"), QVariantList{button(QStringLiteral("calendarAllow"), kavu::tr("Permitir"), true),
                                                     button(QStringLiteral("calendarDismiss"), kavu::tr("Ahora no"), false)}},
        };
    }
    return rows;
}

void PermissionsBannerViewModel::refreshMicrophone()
{
    const Access now = m_model.microphoneAccess();
    // Returning on an equal status spares the view a rebuild each time the audio sources change.
    if (now == m_microphone)
        return;
    m_microphone = now;
    emit changed();
}

void PermissionsBannerViewModel::press(const QString& id)
{
    if (id == QStringLiteral("micAllow")) {
        // A desktop asks no consent: reading the status again is the answer.
        refreshMicrophone();
    } else if (id == QStringLiteral("micSettings") || id == QStringLiteral("audioSettings")) {
        if (m_actions.openSoundSettings) {
            // The action returns false when no sound settings were found. The flag then replaces
            // the detail text of both the microphone and the system audio row, and a later press
            // that succeeds puts the usual text back.
            const bool none = !m_actions.openSoundSettings();
            if (none != m_noSoundSettings) {
                m_noSoundSettings = none;
                emit changed();
            }
        }
    } else if (id == QStringLiteral("audioCheck")) {
        if (m_checking || m_model.recordingID())
            return;
        // Set before the check starts, so that a callback arriving at once still leaves the flag
        // false. The signal shows the button as checking in the meantime.
        m_checking = true;
        emit changed();
        m_model.verifySystemAudio([this] {
            m_checking = false;
            emit changed();
        });
    } else if (id == QStringLiteral("calendarAllow")) {
        // Three cases: undetermined switches the calendar on and lets that settle the access; not
        // authorized opens the settings, where the folder is chosen; authorized but switched off
        // only needs switching on.
        const Access access = m_model.calendarAccess();
        if (access == Access::notDetermined) {
            m_model.setCalendarEnabled(true, [this] {
                // The model's last error is cleared only when the calendar really became usable;
                // otherwise it stays to explain why.
                if (m_model.calendarEnabled() && m_model.calendarAuthorized())
                    m_model.setLastError(std::nullopt);
            });
        } else if (!m_model.calendarAuthorized()) {
            if (m_actions.openCalendarSettings)
                m_actions.openCalendarSettings();
        } else {
            m_model.setCalendarEnabled(true, [] {});
        }
    } else if (id == QStringLiteral("calendarDismiss")) {
        m_settings.setBool(kDismissedKey, true);
        // Emitted by hand, since nothing here listens to the settings for changes.
        emit changed();
    }
}

} // namespace kavu
