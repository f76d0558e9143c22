#include "AppModel.h"

#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "foundation/AppLanguage.h"
#include "foundation/Clock.h"
#include "records/MeetingStore.h"

namespace kavu {

namespace {
constexpr int kWakeDelaySeconds = 5;
} // namespace

void AppModel::handleActivation()
{
    refreshNotificationStatus(); // detached
}

void AppModel::handleSleep()
{
    stopRecording();
}

void AppModel::handleWake()
{
    if (!m_wakeTimer) {
        m_wakeTimer = new QTimer(this);
        m_wakeTimer->setSingleShot(true);
        connect(m_wakeTimer, &QTimer::timeout, this, &AppModel::runWakeTask);
    }
    m_wakeTimer->start(kWakeDelaySeconds * 1000);
}

void AppModel::runWakeTask()
{
    // The detector answers at once, without its usual confirmations; the
    // handler hears the call whether it changed or not.
    m_detector->refresh();
    meetingChanged(m_detector->activeMeeting());
}

void AppModel::finishRecordingForShutdown()
{
    if (!m_recordingID)
        return;
    const QString id = *m_recordingID;
    if (m_micRecorder)
        m_micRecorder->stop();
    if (m_systemTap)
        m_systemTap->stop();
    m_micRecorder.reset();
    m_systemTap.reset();
    setRecording(std::nullopt, std::nullopt);
    endLiveSession(std::nullopt); // dropped unfinished
    if (auto meeting = m_store->meeting(id)) {
        meeting->endedAt = m_clock->now();
        meeting->status = MeetingStatus::failed;
        meeting->statusDetail = kavu::tr("Kavu se cerró mientras grababa.");
        m_store->save(*meeting);
    }
}

} // namespace kavu
