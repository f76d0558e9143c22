/*
 * Chooses the meetings whose audio has outlived the retention period and deletes their two track
 * files. Selection reads the store, the settings and the clock on the calling thread; the worker
 * receives nothing but file paths. The date retention began is kept in the settings and acts as a
 * lower bound on each meeting's age, so switching retention on does not delete old audio at once.
 */
#include "model/AudioRetention.h"

#include "foundation/IsoDate.h"
#include "foundation/Log.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

namespace kavu {

AudioRetention::AudioRetention(const MeetingStore& store, Settings& settings, const Clock& clock,
                               RecordingID recordingID)
    : m_store(store), m_settings(settings), m_clock(clock), m_recordingID(std::move(recordingID))
{
}

bool AudioRetention::hasAudio(const MeetingStore& store, const QString& meetingID)
{
    // The folder the meeting was loaded from, never one its id merely names.
    const auto folder = store.folderPath(meetingID);
    if (!folder)
        return false;
    return QFile::exists(*folder + QStringLiteral("/mic.wav")) || QFile::exists(*folder + QStringLiteral("/system.wav"));
}

QDateTime AudioRetention::since()
{
    // A stored value that does not parse is treated like a missing one: retention starts again
    // from now and the setting is overwritten.
    if (const auto stored = m_settings.string(sinceKey()))
        if (const auto date = parseIsoDate(*stored))
            return *date;
    const QDateTime now = m_clock.now();
    m_settings.setString(sinceKey(), formatIsoDate(now));
    return wholeSeconds(now);
}

std::vector<Meeting> AudioRetention::meetingsLosingAudio(int days)
{
    // Must come before since(), which writes the start date when there is none.
    if (days < 0)
        return {};
    const QDateTime cutoff = m_clock.now().addSecs(-static_cast<qint64>(days) * 86400);
    const QDateTime start = since();
    const std::optional<QString> recording = m_recordingID ? m_recordingID() : std::nullopt;
    std::vector<Meeting> selected;
    for (const Meeting& meeting : m_store.meetings()) {
        if (meeting.status != MeetingStatus::done || !meeting.summary)
            continue;
        // The meeting being recorded is left out whatever its saved status says.
        if (recording && meeting.id == *recording)
            continue;
        const QDateTime end = meeting.endedAt.value_or(meeting.startedAt);
        // Age counts from the later of the meeting's end and the start of retention. With 7 days,
        // a meeting that ended on 1 March under a retention begun on 10 March becomes due on 17
        // March, not on 8 March.
        const QDateTime reference = std::max(end, start);
        if (reference > cutoff)
            continue;
        // The disk is looked at after the cheaper tests. A meeting already cleaned up has neither
        // track, so it is not selected again.
        if (!hasAudio(m_store, meeting.id) || meeting.incompleteChannel || !m_store.isWritten(meeting.id))
            continue;
        selected.push_back(meeting);
    }
    return selected;
}

QFuture<void> AudioRetention::cleanUpAudio(int days)
{
    const std::vector<Meeting> selected = meetingsLosingAudio(days);
    if (selected.empty())
        return QtFuture::makeReadyVoidFuture();
    QStringList files;
    for (const Meeting& meeting : selected) {
        const auto folder = m_store.folderPath(meeting.id);
        if (!folder)
            continue;
        // Both names are listed even if just one exists, as removing a missing file merely fails.
        files << *folder + QStringLiteral("/mic.wav") << *folder + QStringLiteral("/system.wav");
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The task owns a copy of the paths and shares the promise, so it needs neither this object
    // nor the store while it runs.
    QThreadPool::globalInstance()->start([files, promise] {
        // Each failure, a missing file included, is ignored.
        for (const QString& file : files)
            QFile::remove(file);
        promise->finish();
    });
    logLine(QStringLiteral("audio borrado de %1 reuniones (se guarda %2 días)").arg(selected.size()).arg(days));
    return future;
}

} // namespace kavu
