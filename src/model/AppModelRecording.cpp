/*
 * Runs a recording from its start, asked for or triggered by a call, until its audio is queued for
 * processing. startRecording waits for the microphone permission, creates the meeting, opens
 * system audio and microphone, and goes on if at least one of them works. stopRecording closes
 * both, reports at most one problem, saves the meeting and calls enqueue. m_recordingID marks a
 * running recording and m_isStartingRecording one still being set up; together they keep a second
 * start out.
 */
#include "AppModel.h"

#include "audio/CaptureError.h"
#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "calendar/CalendarService.h"
#include "transcription/LiveTranscriber.h"
#include "foundation/AppLanguage.h"
#include "foundation/Clock.h"
#include "foundation/TelemetrySink.h"
#include "platform/MicrophoneAccess.h"
#include "platform/Notifications.h"
#include "platform/SleepWatcher.h"
#include "records/MeetingStore.h"

#include <QDir>

namespace kavu {

// An empty app means that no call is active any more. Only a recording started with the automatic
// flag is stopped then.
void AppModel::meetingChanged(const std::optional<MeetingApp>& app)
{
    if (app) {
        if (m_autoRecord && m_hasCompletedOnboarding && !m_recordingID)
            startRecording(app->name, true); // detached; its result is not needed
        return;
    }
    // A recording the user started keeps running when the call ends.
    if (m_recordingID && m_startedAutomatically)
        stopRecording();
}

void AppModel::setStartingRecording(bool starting)
{
    if (m_isStartingRecording == starting)
        return;
    m_isStartingRecording = starting;
    emit isStartingRecordingChanged();
}

// Both members are set before either signal goes out, so a slot on recordingIDChanged already
// reads the matching start time. The comparisons come first because the arguments are moved from
// afterwards.
void AppModel::setRecording(std::optional<QString> id, std::optional<QDateTime> startedAt)
{
    const bool idChanged = m_recordingID != id;
    const bool startChanged = m_recordingStartedAt != startedAt;
    m_recordingID = std::move(id);
    m_recordingStartedAt = std::move(startedAt);
    if (idChanged)
        emit recordingIDChanged();
    if (startChanged)
        emit recordingStartedAtChanged();
}

// The name is taken by value because a caller's reference might not last across the await. The
// result is the meeting's id, or nothing when no recording was begun.
QCoro::Task<std::optional<QString>> AppModel::startRecording(QString appName, bool automatic)
{
    if (m_recordingID || m_isStartingRecording)
        co_return std::nullopt;
    // Set before the await: the event loop runs while the permission is pending, and a second call
    // must fail the check above. The later exits with the model still alive set it back.
    setStartingRecording(true);

    QPointer<AppModel> self(this);
    const bool micAllowed = co_await m_microphone->request();
    if (!self)
        co_return std::nullopt;

    // Made after the answer, so its start lies after any prompt.
    const auto created = m_store->create(appName);
    if (!created) {
        setLastError(kavu::tr("No se pudo iniciar la grabación: ") + created.error().message);
        setStartingRecording(false);
        co_return std::nullopt;
    }
    const Meeting meeting = *created;
    const QString folder = QDir(m_store->meetingsFolder()).filePath(meeting.id);
    const WriterClocks clocks{.wall = m_clock};
    QStringList failures;
    std::optional<LiveSession> live = m_liveTranscription ? makeLiveSession() : std::nullopt;
    // The callback holds its own shared_ptr, so the transcriber lives as long as a writer may feed
    // it. Without a live session the tee is empty.
    const auto tee = [](const std::shared_ptr<LiveTranscriber>& transcriber) -> PCMFileWriter::Tee {
        if (!transcriber)
            return {};
        return [transcriber](const PcmBuffer& buffer) { transcriber->append(buffer); };
    };

    // System audio first, then the microphone: the failures keep that order.
    auto tap = std::make_unique<SystemAudioTap>(*m_audio, clocks);
    // Both sources get meeting.startedAt as their common start. A tap that failed to start is not
    // kept, so a set m_systemTap means that system audio was opened.
    if (auto started = tap->start(QDir(folder).filePath(QStringLiteral("system.wav")), meeting.startedAt,
                                  tee(live ? live->system : nullptr));
        !started)
        failures.append(kavu::tr("audio del sistema: ") + describe(started.error()));
    else
        m_systemTap = std::move(tap);

    // A refused microphone is only noted as a failure, since system audio alone still makes a
    // recording.
    if (!micAllowed) {
        failures.append(kavu::tr("micrófono: sin permiso (ajustes de privacidad del escritorio)"));
    } else {
        auto recorder = std::make_unique<MicrophoneRecorder>(*m_audio, clocks);
        // The source the call application records from, else the default.
        std::optional<QString> device;
        if (const auto& call = m_detector->activeMeeting())
            device = MeetingDetector::inputDevice(*m_audio, call->bundleID);
        if (auto started = recorder->start(QDir(folder).filePath(QStringLiteral("mic.wav")), meeting.startedAt, device,
                                            tee(live ? live->mic : nullptr));
            !started)
            failures.append(kavu::tr("micrófono: ") + describe(started.error()));
        else
            m_micRecorder = std::move(recorder);
    }

    // With neither source open, the meeting created above would stay in the store without audio,
    // so it is removed again.
    if (!m_micRecorder && !m_systemTap) {
        m_store->remove(meeting.id);
        setLastError(kavu::tr("No se pudo iniciar la grabación (") + failures.join(QStringLiteral("; ")) + QStringLiteral(")."));
        setStartingRecording(false);
        co_return std::nullopt;
    }
    if (!failures.isEmpty())
        setLastError(kavu::tr("Grabando solo en parte. Falló ") + failures.join(QStringLiteral("; ")) + u'.');

    // The failing exits all come before hold(), so the single release() in stopRecording balances
    // it. The flag is set before setRecording so that slots already see the right value.
    m_startedAutomatically = automatic;
    setRecording(meeting.id, meeting.startedAt);
    // Sleep waits for the stop to close the files and save the meeting.
    m_sleep->hold();
    if (m_calendar->isEnabled() && m_calendar->isAuthorized())
        pairEvent(meeting.id); // detached
    m_liveLines.clear();
    emit liveLinesChanged();
    setLiveState(live ? LiveState::waiting : LiveState::off);
    if (live) {
        // Segments come on the recognisers' threads; each enters the main
        // thread on its own.
        const QPointer<AppModel> self(this);
        // The id travels with each segment, so one that arrives late still names the recording it
        // came from.
        const QString id = meeting.id;
        const auto forward = [self, id](Speaker speaker) {
            return [self, id, speaker](const WhisperSegment& segment) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, id, speaker, segment] {
                        if (self)
                            self->appendLive(segment, speaker, id);
                    },
                    Qt::QueuedConnection);
            };
        };
        live->mic->setOnSegment(forward(Speaker::me()));
        live->system->setOnSegment(forward(Speaker::others()));
        m_liveSession = live;
        startLiveTranscription(*live);
    }
    watchForSilence(meeting.id);

    // If the call ended during the permission wait, meetingChanged found no m_recordingID and
    // stopped nothing. The detector is therefore asked once more, now that stopRecording has a
    // recording to stop.
    if (automatic) {
        notifyRecordingStarted(appName); // detached
        // The call ended while the start was under way.
        if (!m_detector->activeMeeting())
            stopRecording();
    }
    setStartingRecording(false);
    co_return meeting.id;
}

QCoro::Task<> AppModel::notifyRecordingStarted(QString appName)
{
    Notifications* centre = m_notifications;
    const bool granted = co_await centre->requestAuthorization();
    if (!granted)
        co_return;
    NotificationRequest request;
    request.identifier = QStringLiteral("recording-started");
    request.title = kavu::tr("Kavu está grabando · ") + appName;
    // Without a tray host the item is nowhere to be seen: the library window
    // holds the stop.
    const bool trayHost = !m_trayHost || m_trayHost();
    request.body = trayHost
        ? kavu::tr("Avisa a los participantes. Para detener la grabación, usa el icono de Kavu en la bandeja del sistema.")
        : kavu::tr("Avisa a los participantes. Para detener la grabación, usa «Detener y resumir» en la ventana de Kavu.");
    request.sound = false;
    co_await centre->add(std::move(request));
}

// Does nothing without a recording, so callers need no check first. The order matters: telemetry
// needs the start time, the error flags need closed files, and the members are cleared only after
// both have been read.
void AppModel::stopRecording()
{
    if (!m_recordingID)
        return;
    const QString id = *m_recordingID;
    const QDateTime now = m_clock->now();
    clearSilenceWarning();

    if (m_recordingStartedAt) {
        const auto stored = m_store->meeting(id);
        // Whole minutes, rounded down: 119 seconds are reported as 1.
        m_telemetry->track(QStringLiteral("meeting_recorded"),
                           {{QStringLiteral("minutes"), QString::number(m_recordingStartedAt->secsTo(now) / 60)},
                            {QStringLiteral("automatic"), m_startedAutomatically ? QStringLiteral("true")
                                                                                : QStringLiteral("false")},
                            {QStringLiteral("app"), stored ? stored->appName : QString()}});
    }

    // Each stop closes its file before it returns: the flags are final.
    if (m_micRecorder)
        m_micRecorder->stop();
    if (m_systemTap)
        m_systemTap->stop();

    const bool writeFailed = (m_micRecorder && m_micRecorder->writeFailed()) || (m_systemTap && m_systemTap->writeFailed());
    const bool deviceLost = (m_micRecorder && m_micRecorder->restartFailed()) || (m_systemTap && m_systemTap->rebuildFailed());
    // A peak of 0 means silence only if a callback came. A tap that delivered nothing says nothing
    // about the output, so it leads neither to the silence message nor to setSystemAudioHeard.
    const bool tapDelivered = m_systemTap && m_systemTap->callbackCount() >= 1;
    const bool tapSilent = tapDelivered && m_systemTap->peakLevel() == 0;
    // One message at most: failed writes outrank a lost device, which outranks silence.
    if (writeFailed)
        setLastError(kavu::tr("Parte del audio no se pudo guardar. Revisa que haya espacio libre en el disco."));
    else if (deviceLost)
        setLastError(kavu::tr("Se perdió parte de la grabación al cambiar de dispositivo de audio."));
    else if (tapSilent)
        // A sink's monitor that hears only zeros: nothing played on the
        // default output, usually because the call plays on another device.
        setLastError(kavu::tr("El audio del sistema llegó en silencio. Comprueba que el sonido de la llamada salga por la "
                        "salida de audio predeterminada."));
    if (tapDelivered)
        setSystemAudioHeard(m_systemTap->peakLevel() > 0);

    m_micRecorder.reset();
    m_systemTap.reset();
    setRecording(std::nullopt, std::nullopt);
    endLiveSession(id);

    // A second chance to pair the meeting with an event, skipped when the stored record already
    // has calendarResolved set to true.
    if (m_calendar->isEnabled() && m_calendar->isAuthorized()) {
        const std::optional<Meeting> record = m_store->meeting(id);
        if (!record || record->calendarResolved != true)
            pairEvent(id); // detached
    }
    // Read again instead of reusing an earlier copy, so that save does not put older contents
    // back. This comes before enqueue, so the queued meeting already has its end time and the
    // transcribing status.
    if (auto meeting = m_store->meeting(id)) {
        meeting->endedAt = now;
        meeting->status = MeetingStatus::transcribing;
        meeting->statusDetail.reset();
        m_store->save(*meeting);
    }
    enqueue(id, false);
    // Both files are closed and the meeting saved: sleep may go on.
    m_sleep->release();
}

} // namespace kavu
