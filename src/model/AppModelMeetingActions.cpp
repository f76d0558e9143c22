/*
 * Carries out what the user does to a stored meeting: running it again, deleting it, and editing
 * its tasks, notes, minutes, feedback and titles. An edit works on a copy taken from m_store and
 * counts only once that copy is saved back. reprocess and resummarize save the new status first
 * and then queue the id; setTemplate goes through resummarize. Emptied notes, custom titles and
 * added-task lists are stored as absent, not as empty values.
 */
#include "AppModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/NormalizedName.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/TaskLine.h"
#include "records/TaskStore.h"
#include "speakers/VoiceLibrary.h"
#include "summaries/MinutesFormatter.h"
#include "summaries/SummaryContext.h"
#include "summaries/SummaryWords.h"

#include <QFile>

#include <algorithm>

namespace kavu {

namespace {

// Both languages are accepted, since minutes keep the language they were written in even when the
// interface has changed since.
bool isToConfirmHeading(const QString& line)
{
    const std::optional<QString> title = MinutesFormatter::headingTitle(line);
    return title && (*title == QStringLiteral("Por confirmar") || *title == QStringLiteral("To confirm"));
}

bool isHeading(const QString& line)
{
    return MinutesFormatter::headingTitle(line).has_value();
}

// The first to-confirm heading and the end of its body (the next heading or
// the end of the lines).
std::optional<std::pair<qsizetype, qsizetype>> toConfirmSection(const QStringList& lines)
{
    const auto heading = std::ranges::find_if(lines, isToConfirmHeading);
    if (heading == lines.end())
        return std::nullopt;
    const qsizetype start = heading - lines.begin();
    qsizetype end = start + 1;
    while (end < lines.size() && !isHeading(lines[end]))
        ++end;
    // Indices into lines, with the end exclusive: a heading at 4, items at 5 and 6 and the next
    // heading at 7 give {4, 7}. A heading on the last line gives a body of no lines.
    return std::pair{start, end};
}

} // namespace

// True for the meeting being recorded and for the one being processed. m_processingID is a copy
// that makeProcessing keeps in step with the queue's stateChanged signal. reprocess, resummarize
// and setTemplate return without any change for a busy meeting.
bool AppModel::isBusy(const QString& meetingID) const
{
    return m_recordingID == meetingID || m_processingID == meetingID;
}

// Starts over from the audio, so a meeting without audio is left as it is. Everything derived from
// the old transcript is cleared before the id is queued; otherwise the new run would start beside
// stale names and voices.
void AppModel::reprocess(const QString& meetingID)
{
    if (isBusy(meetingID) || !hasAudio(meetingID))
        return;
    if (std::optional<Meeting> meeting = m_store->meeting(meetingID)) {
        meeting->status = MeetingStatus::transcribing;
        meeting->statusDetail = kavu::tr("En cola");
        // A template the user chose survives; one the summariser picked is
        // chosen again from the new transcript.
        if (!meeting->templateChosenByUser.value_or(false))
            meeting->templateKind.reset();
        // Names and voice matches are tied to the old speaker numbers, which a new transcript may
        // hand out differently.
        meeting->speakerNames.reset();
        meeting->voiceMatches.reset();
        m_store->save(*meeting);
    }
    // The folder the meeting lives in, never one its id merely names. The
    // old voices no longer match the new speaker numbers.
    if (const std::optional<QString> folder = m_store->folderPath(meetingID))
        QFile::remove(*folder + QStringLiteral("/voices.json"));
    m_voices->detachSamples(meetingID);
    enqueue(meetingID, false);
}

// Works from the transcript already there, so no audio is asked for and the speaker names, voice
// matches and template stay, unlike in reprocess.
void AppModel::resummarize(const QString& meetingID)
{
    if (isBusy(meetingID))
        return;
    if (std::optional<Meeting> meeting = m_store->meeting(meetingID)) {
        meeting->status = MeetingStatus::summarizing;
        meeting->statusDetail = kavu::tr("En cola");
        m_store->save(*meeting);
    }
    enqueue(meetingID, true);
}

// Marks the template as the user's own choice, which is what makes reprocess keep it. The save has
// to come before resummarize, because that method reads the meeting from the store again and saves
// its own copy.
void AppModel::setTemplate(MeetingTemplate kind, const QString& meetingID)
{
    if (isBusy(meetingID))
        return;
    if (std::optional<Meeting> meeting = m_store->meeting(meetingID)) {
        meeting->templateKind = kind;
        meeting->templateChosenByUser = true;
        m_store->save(*meeting);
    }
    resummarize(meetingID);
}

// Whether the removal worked is seen by looking the meeting up again afterwards: the learnt voice
// samples are dropped only when it is no longer found.
void AppModel::deleteMeeting(const QString& meetingID)
{
    // Voice prints still on their way land first: the store deletes them
    // rather than let them follow the folder into the Trash.
    m_voices->flush();
    m_store->remove(meetingID);
    // A failed move keeps the meeting, and with it the voices learnt from it.
    if (!m_store->meeting(meetingID))
        m_voices->removeSamples(meetingID);
}

// Returns false, with nothing stored or tracked, when the typed text gives no task or the meeting
// no longer exists. A task with a meeting is kept inside that meeting; one without goes to the
// user's own list in m_tasks.
bool AppModel::addTask(const QString& text, const std::optional<QString>& meetingID)
{
    const std::optional<AddedTask> task = addedTaskFromTyped(text, *m_clock);
    if (!task)
        return false;
    if (meetingID) {
        std::optional<Meeting> meeting = m_store->meeting(*meetingID);
        if (!meeting)
            return false;
        if (!meeting->addedTasks)
            meeting->addedTasks.emplace();
        meeting->addedTasks->push_back(*task);
        m_store->save(*meeting);
    } else {
        m_tasks->appendOwn(*task);
    }
    // Only where the task went and whether it has another owner are sent, not its text or the
    // owner's name.
    m_telemetry->track(QStringLiteral("task_added"),
                       {{QStringLiteral("where"), meetingID ? QStringLiteral("meeting") : QStringLiteral("pendientes")},
                        {QStringLiteral("owner"), task->owner ? QStringLiteral("other") : QStringLiteral("me")}});
    return true;
}

// Only tasks added by hand carry an addedID; other items are left alone. An empty meetingID means
// the task is in the user's own list, the counterpart of addTask without a meeting.
void AppModel::deleteAddedTask(const ActionItem& item)
{
    if (!item.addedID)
        return;
    if (item.meetingID.isEmpty()) {
        m_tasks->deleteOwn(*item.addedID);
        return;
    }
    if (std::optional<Meeting> meeting = m_store->meeting(item.meetingID)) {
        if (meeting->addedTasks) {
            std::erase_if(*meeting->addedTasks, [&](const AddedTask& task) { return task.id == *item.addedID; });
            // The last task takes the list with it, so addedTasks is absent again, as it was
            // before addTask created it.
            if (meeting->addedTasks->empty())
                meeting->addedTasks.reset();
        }
        m_store->save(*meeting);
    }
    // Also for a meeting that is gone: no status is left behind for the key.
    m_tasks->set(ActionStatus::open, item.key);
}

// Text of nothing but whitespace clears the notes. The event is tracked only when notes go from
// none to some, so later edits do not count again, while clearing them and writing new ones does.
void AppModel::setNotes(const QString& text, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    const QString trimmed = text.trimmed();
    const bool hadNone = !meeting->notes || meeting->notes->isEmpty();
    if (trimmed.isEmpty())
        meeting->notes.reset();
    else
        meeting->notes = trimmed;
    m_store->save(*meeting);
    if (hadNone && !trimmed.isEmpty())
        m_telemetry->track(QStringLiteral("notes_written"));
}

// Settles one line of the to-confirm section: the line leaves the section either way, and an
// accepted one comes back as a to-do merged into the minutes. The line must arrive trimmed and
// with its leading list marker, because it is compared whole with the trimmed lines of the
// section. If it is not found there, the minutes stay unchanged.
void AppModel::resolveTentative(const QString& line, const QString& meetingID, bool accept)
{
    m_telemetry->track(QStringLiteral("tentative_resolved"),
                       {{QStringLiteral("accepted"), accept ? QStringLiteral("true") : QStringLiteral("false")}});
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->summary)
        return;

    QStringList lines = minutesLines(*meeting->summary);
    const auto section = toConfirmSection(lines);
    if (!section)
        return;
    // The search starts after the heading and stops at the section's end, so the same text
    // elsewhere in the minutes is not touched. Of two equal lines in the section only the first is
    // removed.
    qsizetype found = -1;
    for (qsizetype i = section->first + 1; i < section->second; ++i)
        if (trimHorizontal(lines[i]) == line) {
            found = i;
            break;
        }
    if (found < 0)
        return;
    lines.removeAt(found);

    // The heading goes with its last item.
    if (const auto rest = toConfirmSection(lines)) {
        // The section is looked up again because the removal moved its end: {4, 6} with one item
        // becomes {4, 5}, a heading alone. Lines that do not start with "- ", such as blank ones,
        // do not keep the section alive and are removed with it.
        const bool hasItems = std::any_of(lines.begin() + rest->first + 1, lines.begin() + rest->second,
                                          [](const QString& l) { return trimHorizontal(l).startsWith(QStringLiteral("- ")); });
        if (!hasItems)
            lines.remove(rest->first, rest->second - rest->first);
    }
    QString minutes = lines.join(u'\n');

    if (accept) {
        SummaryContext context = SummaryContext::fromMeeting(*meeting, m_userName, m_userRole, QString(), *m_clock);
        // The to-do joins the section these minutes are written in, whatever
        // the interface language is now.
        if (minutes.contains(QStringLiteral("## Summary")))
            context.words = SummaryWords::english();
        else if (minutes.contains(QStringLiteral("## Resumen")))
            context.words = SummaryWords::spanish();
        Summarizer::FoundCommitments found;
        // mid(2) cuts the two characters of the list marker, so "- Llamar a Rosa" becomes "- [ ]
        // Llamar a Rosa".
        found.tasks << QStringLiteral("- [ ] ") + trimHorizontal(line).mid(2);
        minutes = Summarizer::merge(found, minutes, context);
    }

    std::optional<Meeting> fresh = m_store->meeting(meetingID);
    if (!fresh)
        return;
    // Only the summary is put on a newly read copy, and nothing is saved if the meeting has gone
    // by now.
    fresh->summary = minutes;
    m_store->save(*fresh);
}

// Stores the verdict with the meeting and also sends it as a rating. The template and the length
// are filled in only while the meeting still exists.
void AppModel::saveFeedback(const SummaryFeedback& feedback, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (meeting) {
        meeting->summaryFeedback = feedback;
        m_store->save(*meeting);
    }
    // Sent also for a meeting that is gone: the user's verdict still counts.
    TelemetryRating rating;
    rating.rating = SummaryFeedback::rawValue(feedback.rating);
    for (SummaryFeedback::Issue issue : feedback.issues)
        rating.issues << SummaryFeedback::rawValue(issue);
    rating.comment = feedback.comment;
    rating.engine = meeting && meeting->summaryModel ? QStringLiteral("cloud") : QStringLiteral("device");
    rating.model = feedback.model;
    if (meeting) {
        if (meeting->templateKind)
            rating.templateName = rawValue(*meeting->templateKind);
        // A meeting without an end is measured up to now. The integer division drops the
        // remainder, so 119 seconds count as 1 minute.
        const QDateTime end = meeting->endedAt.value_or(m_clock->now());
        rating.minutes = meeting->startedAt.secsTo(end) / 60;
    }
    m_telemetry->rate(rating);
}

// A blank title, or one equal to the meeting's own title, removes the custom title instead of
// storing a duplicate. The suggested series is cleared in each case, even when the title stays the
// same.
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

// Sets the title and then decides whether the linked calendar event still fits. When setTitle has
// cleared the custom title there is nothing to compare, so the event stays.
void AppModel::rename(const QString& title, const QString& meetingID)
{
    setTitle(title, meetingID);
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->calendarEvent || !meeting->customTitle)
        return;
    if (sameMeetingName(*meeting->customTitle, meeting->calendarEvent->title))
        return;
    // The new name is for something else, so the event goes, together with the pending choice and
    // the continuation link. calendarResolved is set to true so that the missing event counts as
    // settled.
    meeting->calendarEvent.reset();
    meeting->calendarResolved = true;
    meeting->eventChoicePending.reset();
    meeting->continuationOf.reset();
    m_store->save(*meeting);
}

// Two names match when one contains the other after folding and trimming: "Sync" and "Sync con
// Rosa" do, "Sync con Rosa" and "Sync con Ana" do not.
bool AppModel::sameMeetingName(const QString& first, const QString& second)
{
    const QString a = foldCaseAndDiacritics(first).trimmed();
    const QString b = foldCaseAndDiacritics(second).trimmed();
    // Every string contains the empty one, so without this check an event with no title would
    // match any name.
    if (b.isEmpty())
        return false;
    return a.contains(b) || b.contains(a);
}

} // namespace kavu
