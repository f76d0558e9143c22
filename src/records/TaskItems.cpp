#include "records/TaskItems.h"

#include "foundation/AppLanguage.h"

namespace kavu {

TaskItems::Source TaskItems::sourceOf(const Meeting& meeting)
{
    return {meeting.appName, meeting.customTitle, meeting.autoTitle, meeting.summary, meeting.addedTasks,
            meeting.startedAt};
}

std::vector<ActionItem> TaskItems::items(std::span<const Meeting* const> meetings, const QString& userName)
{
    // A to-do added without an owner is the user's, named by name or in the language.
    const bool english = AppLanguage::isEnglish();
    if (userName != m_userName || english != m_english) {
        m_kept.clear();
        m_userName = userName;
        m_english = english;
    }
    std::vector<ActionItem> out;
    for (const Meeting* meeting : meetings) {
        auto kept = m_kept.find(meeting->id);
        // The comparison reads strings shared with the meeting: cheap beside parsing its minutes.
        if (kept == m_kept.end() || !(kept->source == sourceOf(*meeting))) {
            kept = m_kept.insert(meeting->id, {sourceOf(*meeting), ActionItem::extract(*meeting, userName)});
            ++m_derived;
        }
        out.insert(out.end(), kept->items.begin(), kept->items.end());
    }
    return out;
}

std::vector<ActionItem> TaskItems::items(const std::vector<Meeting>& meetings, const QString& userName)
{
    std::vector<const Meeting*> pointers;
    pointers.reserve(meetings.size());
    for (const Meeting& meeting : meetings)
        pointers.push_back(&meeting);
    return items(pointers, userName);
}

} // namespace kavu
