#pragma once

#include "records/Meeting.h"

namespace kavu {

// Rules several parts of the meeting page share.
namespace MeetingPageRules {

// `done` or `failed`: tips, suggestions and repair buttons act only then.
inline bool isFinished(MeetingStatus status)
{
    return status == MeetingStatus::done || status == MeetingStatus::failed;
}

// The notice that the minutes predate a speaker correction: lines were
// given to another speaker, minutes exist, and nothing is rewriting them.
inline bool showsReassignedNotice(const Meeting& meeting)
{
    return meeting.linesReassigned.value_or(false) && meeting.summary.has_value() && isFinished(meeting.status);
}

} // namespace MeetingPageRules

} // namespace kavu
