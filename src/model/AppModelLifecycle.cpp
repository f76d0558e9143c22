#include "AppModel.h"

#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "foundation/AppLanguage.h"
#include "foundation/Clock.h"
#include "platform/SleepWatcher.h"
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
    // One task per wake, each 5 s after its own wake.
    m_wakeDue.push_back(m_clock->now().addSecs(kWakeDelaySeconds));
    if (!m_wakeTimer) {
        m_wakeTimer = new QTimer(this);
        m_wakeTimer->setSingleShot(true);
        connect(m_wakeTimer, &QTimer::timeout, this, [this] { checkWake(m_clock->now()); });
    }
    checkWake(m_clock->now());
}

std::optional<QDateTime> AppModel::nextWakeTask() const
{
    return m_wakeDue.empty() ? std::nullopt : std::optional<QDateTime>(m_wakeDue.front());
}

void AppModel::checkWake(const QDateTime& now)
{
    while (!m_wakeDue.empty() && m_wakeDue.front() <= now) {
        m_wakeDue.pop_front();
        runWakeTask();
    }
    if (m_wakeDue.empty()) {
        if (m_wakeTimer)
            m_wakeTimer->stop();
        return;
    }
    m_wakeTimer->start(int(std::max<qint64>(0, now.msecsTo(m_wakeDue.front()))));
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
    // Both files are closed and the record saved: sleep may go on.
    m_sleep->release();
}

} // namespace kavu
