/*
 * Gathers what came before a meeting from the meeting, to-do and project stores and turns it into
 * text or a brief. The two text methods read the stores directly and answer with an empty string
 * when the meeting has no series key or no project. A brief takes two steps: briefInput copies
 * what is needed from the stores, then the static brief works from that copy alone, so it can run
 * on another thread. The text methods compare series by custom title only, while a brief also
 * accepts a calendar event's title.
 */
#include "model/SeriesContext.h"

#include "foundation/AppLanguage.h"
#include "model/DayMonth.h"
#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskItems.h"
#include "records/TaskStore.h"
#include "summaries/MinutesFormatter.h"
#include "summaries/SummaryWords.h"

#include <algorithm>

namespace kavu {

namespace {

std::optional<QString> keyOf(const std::optional<QString>& text)
{
    return MeetingSeries::seriesKey(text);
}

// The custom title's key when it has one, else the calendar event title's.
std::optional<QString> ownSeriesKey(const Meeting& meeting)
{
    // A custom title that yields no key falls through, so the calendar event's title can still
    // place the meeting in a series.
    if (const auto key = keyOf(meeting.customTitle))
        return key;
    if (meeting.calendarEvent)
        return keyOf(meeting.calendarEvent->title);
    return std::nullopt;
}

// What a brief and those who read it take from a meeting: its title and
// times, minutes, added to-dos and notes. The transcript, the voices, the
// names and the rest stay behind, so that copying a long series costs little.
Meeting briefPart(const Meeting& meeting)
{
    // Fields are copied one by one onto a fresh Meeting, so whatever is not listed here keeps its
    // default. Code that starts to read another field from a brief's meetings must have it added
    // here, or it will see that default instead of the stored value.
    Meeting part;
    part.id = meeting.id;
    part.title = meeting.title;
    part.appName = meeting.appName;
    part.startedAt = meeting.startedAt;
    part.endedAt = meeting.endedAt;
    part.status = meeting.status;
    part.summary = meeting.summary;
    part.customTitle = meeting.customTitle;
    part.autoTitle = meeting.autoTitle;
    part.calendarEvent = meeting.calendarEvent;
    part.addedTasks = meeting.addedTasks;
    part.notes = meeting.notes;
    return part;
}

std::vector<ActionItem> openItems(const std::vector<Meeting>& meetings, const TaskStore& tasks,
                                  const QString& userName)
{
    std::vector<ActionItem> items = ActionItem::extract(meetings, userName);
    std::erase_if(items, [&](const ActionItem& item) { return tasks.status(item.key) != ActionStatus::open; });
    // A stable sort keeps the to-dos of one meeting in the order in which they were extracted.
    std::stable_sort(items.begin(), items.end(),
                     [](const ActionItem& a, const ActionItem& b) { return a.meetingDate > b.meetingDate; });
    return items;
}

// Strips from both ends whatever occurs in `characters`, in any mix, and leaves the inside alone:
// with "-•* ", the line "- * Call the bank" becomes "Call the bank". Text made only of such
// characters gives an empty string, as `start` then reaches `end` and the second loop does not
// run.
QString trimmedOf(const QString& text, const QString& characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

SeriesContext::SeriesContext(const MeetingStore& meetings, const TaskStore& tasks, const ProjectStore& projects,
                             MeetingBrief::Merger merger)
    : m_meetings(meetings), m_tasks(tasks), m_projects(projects), m_merger(std::move(merger))
{
}

QString SeriesContext::seriesHistory(const Meeting& meeting) const
{
    const auto key = keyOf(meeting.customTitle);
    // Two missing keys compare equal, so without this return every earlier meeting lacking a key
    // would pass as part of the same series.
    if (!key)
        return {};
    std::vector<Meeting> earlier;
    for (const Meeting& other : m_meetings.meetings())
        if (other.id != meeting.id && keyOf(other.customTitle) == key && other.startedAt < meeting.startedAt)
            earlier.push_back(other);
    return MeetingSeries::material(earlier, m_tasks, historyLimit);
}

QString SeriesContext::projectPending(const Meeting& meeting, const QString& userName) const
{
    const std::vector<QString> tags = m_projects.tags(meeting);
    if (tags.empty())
        return {};
    const auto ownKey = keyOf(meeting.customTitle);
    std::vector<Meeting> candidates;
    for (const Meeting& other : m_meetings.meetings()) {
        // The negated comparison also leaves out a meeting that started at the very same moment.
        if (other.id == meeting.id || !(other.startedAt < meeting.startedAt))
            continue;
        const std::vector<QString> otherTags = m_projects.tags(other);
        // One shared tag is enough to count as the same project.
        if (std::ranges::none_of(otherTags, [&](const QString& tag) { return std::ranges::contains(tags, tag); }))
            continue;
        const auto otherKey = keyOf(other.customTitle);
        // Earlier meetings of the same series are left to seriesHistory, which selects them by
        // this same key. When either meeting has no key they count as different series, and the
        // other one stays a candidate.
        if (ownKey && otherKey && *ownKey == *otherKey)
            continue;
        candidates.push_back(other);
    }
    std::vector<ActionItem> items = openItems(candidates, m_tasks, userName);
    // The cut must follow the sort in openItems: of 200 open to-dos, the 50 from the oldest
    // meetings are the ones dropped.
    if (items.size() > maxPendingLines)
        items.resize(maxPendingLines);
    const QString unassigned = SummaryWords::current().unassigned;
    const QLocale locale = AppLanguage::locale();
    QStringList lines;
    for (const ActionItem& item : items) {
        const auto source = m_meetings.meeting(item.meetingID);
        // The stored meeting supplies the title as it is shown now; the to-do's own copy serves
        // when the lookup finds no meeting.
        const QString title = source ? source->shownTitle() : item.meetingTitle;
        lines.append(QStringLiteral("- [ ] ") + item.text + QStringLiteral(" — ") + item.owner.value_or(unassigned)
                     + QStringLiteral(" (") + title + QStringLiteral(", ") + dayMonth(item.meetingDate, locale)
                     + u')');
    }
    return lines.join(u'\n');
}

std::optional<MeetingBrief> SeriesContext::brief(const QString& key, const QDateTime& date,
                                                 const QString& userName) const
{
    return brief(briefInput(key, date, userName));
}

SeriesContext::BriefInput SeriesContext::briefInput(const QString& key, const QDateTime& date, const QString& userName,
                                                    std::shared_ptr<TaskItems> kept) const
{
    BriefInput input;
    input.key = key;
    // Sorted as pointers and copied once, in order: a long series is read
    // here on the interface thread at every change of the stores.
    std::vector<const Meeting*> earlier;
    for (const Meeting& meeting : m_meetings.meetings())
        if (meeting.summary && meeting.startedAt < date && ownSeriesKey(meeting) == key)
            earlier.push_back(&meeting);
    // This early return leaves `kept` and `merger` unset, so brief() has to test for an empty
    // `earlier` before it uses either.
    if (earlier.empty())
        return input;
    // brief() takes the first element as the latest meeting, so this order is part of what it
    // relies on.
    std::ranges::stable_sort(earlier, [](const Meeting* a, const Meeting* b) { return a->startedAt > b->startedAt; });
    input.earlier.reserve(earlier.size());
    for (const Meeting* meeting : earlier)
        input.earlier.push_back(briefPart(*meeting));
    input.closed = m_tasks.closedStatuses();
    input.notSame = m_tasks.notSame();
    input.sameAs = m_tasks.sameAs();
    input.userName = userName;
    // The language and its word for "nothing" are read here and carried along, so that building
    // the brief does not depend on the interface settings of a later moment.
    input.english = AppLanguage::isEnglish();
    input.none = SummaryWords::current().none;
    // A caller that passes the same object each time lets builds share the to-dos already derived;
    // without one, a new object serves this input alone.
    input.kept = kept ? std::move(kept) : std::make_shared<TaskItems>();
    input.merger = m_merger;
    return input;
}

std::optional<MeetingBrief> SeriesContext::brief(BriefInput input)
{
    if (input.earlier.empty())
        return std::nullopt;
    // This refers into input.earlier, which therefore may be moved into the brief only at the very
    // end, after the minutes and notes have been read.
    const Meeting& last = input.earlier.front();

    MeetingBrief brief;
    brief.seriesKey = input.key;
    brief.lastMeetingID = last.id;
    brief.lastDate = last.startedAt;
    std::vector<TaskItems::Source> sources;
    sources.reserve(input.earlier.size());
    for (const Meeting& meeting : input.earlier)
        sources.push_back(TaskItems::sourceOf(meeting));
    std::vector<ActionItem> open = input.kept->items(sources, input.userName, input.english);
    // A to-do with no entry in `closed` counts as open.
    std::erase_if(open, [&](const ActionItem& item) { return input.closed.contains(item.key); });
    std::stable_sort(open.begin(), open.end(),
                     [](const ActionItem& a, const ActionItem& b) { return a.meetingDate > b.meetingDate; });
    MeetingBrief::Merged merged = input.merger(open, input.notSame, input.sameAs);
    brief.open = std::move(merged.open);
    brief.repeats = std::move(merged.repeats);

    for (const MinutesFormatter::Section& section : MinutesFormatter::sections(last.summary.value_or(QString()))) {
        // Both headings are accepted whatever the interface language, so minutes written in the
        // other language are read too.
        if (section.title != QStringLiteral("Para la próxima") && section.title != QStringLiteral("For next time"))
            continue;
        for (const QString& line : section.lines) {
            const QString text = trimmedOf(line, QStringLiteral("-•* "));
            // A bullet holding only the word for "nothing" is no item: if that word is "nada", the
            // line "- Nada" strips to "Nada" and is skipped.
            if (!text.isEmpty() && text.compare(input.none, Qt::CaseInsensitive) != 0)
                brief.pickUp.append(text);
        }
        break;
    }
    const QString notes = last.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty())
        brief.notes = notes;
    brief.earlier = std::move(input.earlier);
    return brief;
}

} // namespace kavu
