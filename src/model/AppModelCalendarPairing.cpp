/*
 * Links a recording to the calendar event it belongs to, and switches the calendar on or off.
 * pairEvent asks the calendar for candidates, chooseEvent picks among them, and the outcome is
 * either written by setEvent or left on the meeting as a question for the user. acceptContinuation
 * answers one of those questions. calendarResolved marks a settled meeting and stops later
 * pairing. Methods pass meeting ids and load their own copy from the store, so a copy must be
 * saved before the next method runs.
 */
#include "AppModel.h"

#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/AppLanguage.h"
#include "records/MeetingStore.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>

namespace kavu {

// The id comes by value, so it stays valid in the coroutine while the calendar answers.
QCoro::Task<> AppModel::pairEvent(QString meetingID)
{
    if (!m_calendar->isEnabled() || !m_calendar->isAuthorized())
        co_return;
    const std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || meeting->calendarResolved == true)
        co_return;
    const QPointer<AppModel> self(this);
    const std::vector<CalendarEvent> candidates = co_await m_calendar->candidates(meeting->startedAt);
    if (!self)
        co_return;
    // Read after the wait, so pairings made meanwhile count as taken.
    std::vector<Meeting> others;
    for (const Meeting& other : m_store->meetings())
        if (other.id != meetingID)
            others.push_back(other);
    const EventChoice choice = chooseEvent(*meeting, candidates, others);

    // The user may have settled it while the calendar answered: that wins.
    std::optional<Meeting> now = m_store->meeting(meetingID);
    if (!now || now->calendarResolved == true)
        co_return;
    switch (choice.kind) {
    case EventChoice::Kind::event:
        setEvent(choice.event, meetingID);
        break;
    // Only a suggestion is stored: calendarResolved stays as it was until acceptContinuation or
    // setEvent settles the meeting.
    case EventChoice::Kind::maybeContinuationOf:
        now->continuationOf = choice.meetingID;
        m_store->save(*now);
        break;
    case EventChoice::Kind::ask:
        now->eventChoicePending = true;
        m_store->save(*now);
        break;
    case EventChoice::Kind::none:
        break;
    }
}

// Narrows the candidates in steps: taken occurrences go first, then calls of another service. One
// survivor is the event and several mean asking. With none left, a recent recording of a running
// event is looked for; its event was dropped as taken, which is how a restarted recording gets
// that far.
AppModel::EventChoice AppModel::chooseEvent(const Meeting& meeting, const std::vector<CalendarEvent>& candidates,
                                            const std::vector<Meeting>& others)
{
    // These point into others, which must not change while they are used.
    std::vector<const Meeting*> paired;
    QSet<QString> taken; // one occurrence: source, event id and start
    for (const Meeting& other : others) {
        if (!other.calendarEvent)
            continue;
        paired.push_back(&other);
        taken.insert(other.calendarEvent->id());
    }
    std::vector<CalendarEvent> kept;
    const std::optional<QString> service = videoHostForApp(meeting.appName);
    for (const CalendarEvent& candidate : candidates) {
        if (taken.contains(candidate.id()))
            continue;
        // Both hosts must be known to rule a candidate out; an event without a video host stays.
        if (service && candidate.videoHost && *candidate.videoHost != *service)
            continue; // another service's call
        kept.push_back(candidate);
    }
    // Among several, a sole event on this very service wins. With one matching event and one
    // without a host, the matching one is kept; with two matching, the user is asked.
    if (service && kept.size() >= 2) {
        std::vector<CalendarEvent> own;
        for (const CalendarEvent& candidate : kept)
            if (candidate.videoHost == service)
                own.push_back(candidate);
        if (own.size() == 1)
            kept = own;
    }
    if (kept.size() == 1)
        return EventChoice::of(kept.front());
    if (kept.size() >= 2)
        return EventChoice::asking();

    // An earlier recording of a still running event that ended just before:
    // this one may continue it.
    for (const Meeting* other : paired) {
        if (!other->endedAt)
            continue;
        // An earlier recording ended at 10:00 and this one started at 10:02: the gap is 120, so it
        // continues if the event ends after 10:02. A start at 10:04 gives 240 and does not. Down
        // to -30 allows a short overlap. The first match in store order is returned.
        const qint64 gap = other->endedAt->secsTo(meeting.startedAt); // positive: ended before the start
        if (gap >= -30 && gap <= 180 && other->calendarEvent->end > meeting.startedAt)
            return EventChoice::continuing(other->id);
    }
    return EventChoice::nothing();
}

// Without an event the meeting still becomes resolved, so pairEvent will not pair it again.
// titleFollows has to be worked out before calendarEvent is overwritten, because it compares with
// the old event's title.
void AppModel::setEvent(const std::optional<CalendarEvent>& event, const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting)
        return;
    // A title the user typed stays; one taken from the old event follows.
    const bool titleFollows = !meeting->customTitle
        || (meeting->calendarEvent && *meeting->customTitle == meeting->calendarEvent->title);
    meeting->calendarEvent = event;
    meeting->calendarResolved = true;
    meeting->eventChoicePending.reset();
    m_store->save(*meeting);
    if (titleFollows)
        setTitle(event ? event->title : QString(), meetingID);
    // Reads the meeting from the store again, so the event must already be saved.
    nameSoleInvitee(meetingID);
}

void AppModel::acceptContinuation(const QString& meetingID)
{
    std::optional<Meeting> meeting = m_store->meeting(meetingID);
    if (!meeting || !meeting->continuationOf)
        return;
    const std::optional<Meeting> earlier = m_store->meeting(*meeting->continuationOf);
    if (!earlier)
        return;
    // Saved before setEvent loads its own copy; saving this one afterwards would overwrite the
    // event.
    meeting->continuationOf.reset();
    m_store->save(*meeting);
    if (earlier->calendarEvent)
        setEvent(earlier->calendarEvent, meetingID);
    else
        setTitle(earlier->customTitle.value_or(earlier->autoTitle.value_or(earlier->title)), meetingID);
}

QCoro::Task<> AppModel::setCalendarEnabled(bool on)
{
    // Access is requested only when turning on without it; turning off never prompts.
    if (on && !m_calendar->isAuthorized()) {
        const QPointer<AppModel> self(this);
        const bool granted = co_await m_calendar->requestAccess();
        if (!self)
            co_return;
        if (granted) {
            calendarGranted();
        } else {
            m_calendar->setEnabled(false);
            setLastError(calendarRefusedText());
        }
    } else {
        m_calendar->setEnabled(on);
    }
    if (BriefScheduler* scheduler = briefs())
        scheduler->refresh();
}

// A desktop grants access by a readable calendar folder.
QString AppModel::calendarRefusedText()
{
    return kavu::tr("Kavu no tiene acceso al Calendario. Elige una carpeta de calendarios en los ajustes de Kavu.");
}

void AppModel::calendarGranted()
{
    m_calendar->setEnabled(true);
    // The refusal an earlier cancel reported no longer holds.
    if (m_lastError == calendarRefusedText())
        setLastError(std::nullopt);
    if (BriefScheduler* scheduler = briefs())
        scheduler->refresh();
}

QCoro::Task<> AppModel::chooseCalendarFolder()
{
    IcsCalendarSource* ics = nullptr;
    // There is no break, so the last matching source is used.
    for (const auto& source : m_calendar->sources())
        if (auto* found = qobject_cast<IcsCalendarSource*>(source.get()))
            ics = found;
    if (!ics)
        co_return;
    const QPointer<AppModel> self(this);
    const bool chosen = co_await ics->chooseFolder();
    if (!self)
        co_return;
    // Choosing the folder is what the banner and the onboarding ask for: the
    // calendar is used from then on, as their "Permitir" would have done.
    if (chosen && m_calendar->isAuthorized())
        calendarGranted();
    // Emitted on the service's behalf whether or not a folder was chosen.
    emit m_calendar->changed();
}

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
    // A name already given stays; a blank one counts as none.
    if (meeting->speakerNames) {
        const auto it = meeting->speakerNames->find(other.rawValue());
        if (it != meeting->speakerNames->end() && !it->second.trimmed().isEmpty())
            return;
    }
    // A one-to-one event: the user and one other invitee.
    if (meeting->calendarEvent->invitees.size() > 2)
        return;
    // With Ana as the user and invitees Ana and Luis, one remains and the other speaker becomes
    // Luis. If neither matches the user, two remain and nobody is renamed.
    const std::vector<CalendarEvent::Invitee> invited = invitees(*meeting->calendarEvent);
    if (invited.size() != 1)
        return;
    renameSpeaker(other, invited.front().name, meetingID, false);
}

} // namespace kavu
