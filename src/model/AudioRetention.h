#pragma once

#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "records/Meeting.h"
#include "records/MeetingStore.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// Deletes a meeting's two tracks once it is done, has minutes and is older
// than the days the user keeps audio for. Main thread; only the removals run
// on a worker.
class AudioRetention {
public:
    using RecordingID = std::function<std::optional<QString>()>;

    AudioRetention(const MeetingStore& store, Settings& settings, const Clock& clock, RecordingID recordingID);

    // True when the meeting's folder holds mic.wav or system.wav.
    static bool hasAudio(const MeetingStore& store, const QString& meetingID);

    // The meetings, in store order, whose audio a retention of `days` deletes
    // now. Negative days keep everything and record nothing.
    std::vector<Meeting> meetingsLosingAudio(int days);

    // Removes the selected meetings' tracks on a worker and logs one line;
    // the future ends when the removals are done (an empty selection gives a
    // finished one).
    QFuture<void> cleanUpAudio(int days);

    // When retention began; recorded the first time it is asked for.
    QDateTime since();

    static QString sinceKey() { return QStringLiteral("audioRetentionSince"); }

private:
    const MeetingStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    RecordingID m_recordingID;
};

} // namespace kavu
