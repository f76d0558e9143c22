/*
 * Warns when a running recording hears next to nothing. watchForSilence sets the first check 180
 * seconds ahead, and a single-shot timer drives checkSilence, which ends the watch, warns, or sets
 * the next check. After a warning it looks again every 15 seconds until enough new sound arrives;
 * clearSilenceWarning then withdraws the notice, and the following check ends the watch.
 */
#include "AppModel.h"

#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "foundation/AppLanguage.h"
#include "foundation/Clock.h"
#include "foundation/TelemetrySink.h"
#include "platform/Notifications.h"

namespace kavu {

namespace {
constexpr int kFirstCheckSeconds = 180;
constexpr int kRecheckSeconds = 15;
constexpr double kHeardSeconds = 2.0;
} // namespace

void AppModel::watchForSilence(const QString& recordingID)
{
    m_silenceWatch = SilenceWatch{recordingID, m_clock->now().addSecs(kFirstCheckSeconds)};
    armSilenceTimer();
}

std::optional<QDateTime> AppModel::nextSilenceCheck() const
{
    return m_silenceWatch ? std::optional<QDateTime>(m_silenceWatch->due) : std::nullopt;
}

// Adds up both sources, so one second of sound on each already reaches kHeardSeconds.
double AppModel::soundMeasure() const
{
    return (m_micRecorder ? m_micRecorder->secondsWithSound() : 0)
        + (m_systemTap ? m_systemTap->secondsWithSound() : 0);
}

void AppModel::armSilenceTimer()
{
    if (!m_silenceTimer) {
        m_silenceTimer = new QTimer(this);
        m_silenceTimer->setSingleShot(true);
        connect(m_silenceTimer, &QTimer::timeout, this, [this] { checkSilence(m_clock->now()); });
    }
    if (!m_silenceWatch) {
        m_silenceTimer->stop();
        return;
    }
    // A due time already past gives 0, so the check runs on the next pass of the event loop.
    m_silenceTimer->start(int(std::max<qint64>(0, m_clock->now().msecsTo(m_silenceWatch->due))));
}

void AppModel::checkSilence(const QDateTime& now)
{
    // The model's clock may not have reached the due time when the timer fires; the timer is then
    // set again for the rest.
    if (!m_silenceWatch || now < m_silenceWatch->due)
        return armSilenceTimer();
    // The watch belongs to one recording; another one, or none, ends it.
    if (m_recordingID != m_silenceWatch->recordingID || (m_silenceWatch->warned && !m_silenceWarning)) {
        m_silenceWatch.reset();
        return armSilenceTimer();
    }
    const double measure = soundMeasure();
    if (!m_silenceWatch->warned) {
        if (measure >= kHeardSeconds) {
            m_silenceWatch.reset(); // heard: never checked again
            return armSilenceTimer();
        }
        m_telemetry->track(QStringLiteral("silence_warning"), {});
        const QString text = kavu::tr("Kavu no está escuchando nada en esta grabación. Revisa el micrófono y que el audio de "
                                "la reunión suene en este equipo.");
        setLastError(text);
        m_silenceWarning = text;
        m_silenceWatch->warned = true;
        // Only sound after the warning counts: with 0.5 seconds measured here, the warning is
        // withdrawn once the measure reaches 2.5.
        m_silenceWatch->base = measure;
        notifySilence(); // detached
    } else if (measure >= m_silenceWatch->base + kHeardSeconds) {
        clearSilenceWarning();
    }
    m_silenceWatch->due = now.addSecs(kRecheckSeconds);
    armSilenceTimer();
}

QCoro::Task<> AppModel::notifySilence()
{
    Notifications* centre = m_notifications;
    if (!co_await centre->requestAuthorization())
        co_return;
    NotificationRequest request;
    request.identifier = QStringLiteral("recording-silent");
    request.title = kavu::tr("Kavu no está escuchando la llamada");
    // The 3 minutes in this text match kFirstCheckSeconds, so the two must change together.
    request.body = kavu::tr("En 3 minutos no se escuchó nada. Revisa el micrófono y que el audio de la reunión suene en "
                      "este equipo.");
    request.sound = false;
    co_await centre->add(std::move(request));
}

// stopRecording calls this too, so that a warning does not outlast its recording.
void AppModel::clearSilenceWarning()
{
    if (!m_silenceWarning)
        return;
    // Another notice that replaced it stays.
    if (m_lastError == m_silenceWarning)
        setLastError(std::nullopt);
    m_silenceWarning.reset();
}

} // namespace kavu
