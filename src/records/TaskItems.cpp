/*
 * Turns meetings into one flat to-do list through a cache keyed by meeting. The overloads that
 * take meetings reduce them to sources, add the interface language and end in the overload that
 * takes sources, which does the lookup, the deriving and the storing. A kept entry counts only
 * while its source, user name and language all equal the caller's.
 */
#include "records/TaskItems.h"

#include "foundation/AppLanguage.h"

namespace kavu {

TaskItems::Source TaskItems::sourceOf(const Meeting& meeting)
{
    return {meeting.id,      meeting.appName,    meeting.customTitle, meeting.autoTitle,
            meeting.summary, meeting.addedTasks, meeting.startedAt};
}

Meeting TaskItems::Source::meeting() const
{
    Meeting meeting;
    meeting.id = id;
    meeting.appName = appName;
    meeting.customTitle = customTitle;
    meeting.autoTitle = autoTitle;
    meeting.summary = summary;
    meeting.addedTasks = addedTasks;
    meeting.startedAt = startedAt;
    return meeting;
}

std::vector<ActionItem> TaskItems::items(const std::vector<Source>& sources, const QString& userName, bool english)
{
    std::vector<ActionItem> out;
    for (const Source& source : sources) {
        {
            // The lock covers the copy as well, since an insert or a remove on another thread
            // would invalidate the iterator.
            const std::lock_guard lock(m_mutex);
            const auto kept = m_kept.constFind(source.id);
            // The comparison reads strings shared with the meeting: cheap beside parsing its minutes.
            if (kept != m_kept.cend() && kept->english == english && kept->userName == userName
                && kept->source == source) {
                out.insert(out.end(), kept->items.begin(), kept->items.end());
                continue;
            }
        }
        // Derived without the lock, so a slow meeting does not hold up other threads. Two threads
        // may derive the same meeting at once; each returns its own result and the later store
        // replaces the earlier.
        std::vector<ActionItem> items = ActionItem::extract(source.meeting(), userName, english);
        out.insert(out.end(), items.begin(), items.end());
        ++m_derived;
        const std::lock_guard lock(m_mutex);
        m_kept.insert(source.id, {source, userName, english, std::move(items)});
    }
    return out;
}

std::vector<ActionItem> TaskItems::items(std::span<const Meeting* const> meetings, const QString& userName)
{
    std::vector<Source> sources;
    sources.reserve(meetings.size());
    for (const Meeting* meeting : meetings)
        sources.push_back(sourceOf(*meeting));
    // A to-do added without an owner is the user's, named by name or in the language.
    return items(sources, userName, AppLanguage::isEnglish());
}

std::vector<ActionItem> TaskItems::items(const std::vector<Meeting>& meetings, const QString& userName)
{
    std::vector<const Meeting*> pointers;
    pointers.reserve(meetings.size());
    for (const Meeting& meeting : meetings)
        pointers.push_back(&meeting);
    return items(pointers, userName);
}

void TaskItems::forget(const QString& meetingID)
{
    // A derivation already running may store the meeting again after this; the source comparison
    // still keeps outdated items from being returned.
    const std::lock_guard lock(m_mutex);
    m_kept.remove(meetingID);
}

} // namespace kavu
