/*
 * Stores a custom title for a meeting; a blank one, or one equal to the meeting's own title,
 * clears customTitle, and suggestedSeries is dropped either way.
 */
#include "AppModel.h"

#include "records/MeetingStore.h"

namespace kavu {

void AppModel::setTitle(const QString& title, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || trimmed == meeting->title)
        meeting->customTitle.reset();
    else
        meeting->customTitle = trimmed;
    meeting->suggestedSeries.reset();
    m_store->save(*meeting);
}

} // namespace kavu
