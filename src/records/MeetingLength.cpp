#include "MeetingLength.h"

#include <algorithm>

namespace kavu {

namespace {

// The second the file writes for a date: its fraction dropped, toward the past.
qint64 storedSecond(const QDateTime& date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
}

} // namespace

qint64 lengthInSeconds(const Meeting& meeting, const QDateTime& now)
{
    return std::max<qint64>(0, storedSecond(meeting.endedAt.value_or(now)) - storedSecond(meeting.startedAt));
}

QString lengthTimestamp(const Meeting& meeting, const QDateTime& now)
{
    return Meeting::timestamp(double(lengthInSeconds(meeting, now)));
}

} // namespace kavu
