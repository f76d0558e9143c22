/*
 * Turns a meeting's status into its stored text and back. Reading tries each listed case through
 * rawValue, so the spellings stand once; a new case needs both a switch branch and a place in that
 * list.
 */
#include "MeetingStatus.h"

namespace kavu {

QString rawValue(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::recording: return QStringLiteral("recording");
    case MeetingStatus::transcribing: return QStringLiteral("transcribing");
    case MeetingStatus::summarizing: return QStringLiteral("summarizing");
    case MeetingStatus::done: return QStringLiteral("done");
    case MeetingStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<MeetingStatus> meetingStatusFromRawValue(const QString& text)
{
    for (MeetingStatus s : {MeetingStatus::recording, MeetingStatus::transcribing, MeetingStatus::summarizing,
                            MeetingStatus::done, MeetingStatus::failed}) {
        if (rawValue(s) == text)
            return s;
    }
    return std::nullopt;
}

} // namespace kavu
