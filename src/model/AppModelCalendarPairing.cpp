#include "AppModel.h"

#include "records/MeetingStore.h"

namespace kavu {

void AppModel::nameSoleInvitee(const QString& meetingID)
{
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->calendarEvent)
        return;
    std::vector<Speaker> others = meeting->speakers();
    std::erase(others, Speaker::me());
    if (others.size() != 1)
        return;
    const Speaker other = others.front();
    if (meeting->speakerNames) {
        const auto it = meeting->speakerNames->find(other.rawValue());
        if (it != meeting->speakerNames->end() && !it->second.trimmed().isEmpty())
            return;
    }
    // A one-to-one event: the user and one other invitee.
    if (meeting->calendarEvent->invitees.size() > 2)
        return;
    const std::vector<CalendarEvent::Invitee> invited = invitees(*meeting->calendarEvent);
    if (invited.size() != 1)
        return;
    renameSpeaker(other, invited.front().name, meetingID, false);
}

} // namespace kavu
