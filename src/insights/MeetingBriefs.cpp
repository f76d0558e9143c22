/*
 * Plans reminders for upcoming events of known meeting series and publishes the nearest one on the
 * model. The timer, calendar changes and callers all enter through refresh(), which lets only one
 * run of passes go at a time. Each pass of schedule() reads the pending and already sent
 * reminders, walks the events, adds what is due and finally removes pending reminders it did not
 * keep. Every wait can outlast this object or the model, so both are checked again before their
 * members are used.
 */
#include "insights/MeetingBriefs.h"

#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "model/DayMonth.h"
#include "records/MeetingSeries.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

namespace kavu {

namespace {

QString isoUtc(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

MeetingBriefs::MeetingBriefs(AppModel& model, QObject* parent) : QObject(parent), m_model(&model) {}

// Call it once, as each call adds another timer and another calendar connection.
void MeetingBriefs::start()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(timerSeconds * 1000);
    connect(m_timer, &QTimer::timeout, this, &MeetingBriefs::refresh);
    m_timer->start();
    if (m_model)
        m_calendarObserver = connect(&m_model->calendar(), &CalendarService::eventsChanged, this, &MeetingBriefs::refresh);
    // Without this the first pass would wait for the timer, five minutes later.
    refresh();
}

void MeetingBriefs::refresh()
{
    // A pass suspends at its waits, so a refresh can arrive in the middle of one. It only leaves a
    // mark; several marks during one pass lead to a single further pass.
    if (m_isScheduling) {
        m_needsAnotherPass = true;
        return;
    }
    m_isScheduling = true;
    // Nobody awaits the task: a QCoro task starts at once and runs on after its handle is dropped.
    runPasses();
}

QCoro::Task<> MeetingBriefs::runPasses()
{
    QPointer<MeetingBriefs> self(this);
    do {
        // Cleared before the pass, not after it, or a request made during the pass would be lost.
        m_needsAnotherPass = false;
        co_await schedule();
        if (!self)
            co_return;
    } while (m_needsAnotherPass);
    m_isScheduling = false;
    emit passesFinished();
}

QString MeetingBriefs::requestIdentifier(const CalendarEvent& event)
{
    return requestPrefix + event.id();
}

NotificationRequest MeetingBriefs::content(const MeetingBrief& brief, const CalendarEvent& event, int minutes)
{
    NotificationRequest request;
    // translate() fills in %n with the minutes, and arg() then puts the title in place of %1.
    request.title = QCoreApplication::translate("Kavu", "En %n min: %1", nullptr, minutes).arg(event.title);
    if (!brief.open.empty())
        request.body = brief.countsLine();
    else if (brief.lastDate.toLocalTime().date() == event.start.toLocalTime().date())
        request.body = kavu::tr("La última fue hoy. No quedaron pendientes abiertos.");
    else
        request.body = kavu::tr("La última fue el %1. No quedaron pendientes abiertos.")
                           .arg(dayMonth(brief.lastDate, AppLanguage::locale()));
    request.sound = true;
    request.userInfo = {{QStringLiteral("seriesKey"), brief.seriesKey},
                        {QStringLiteral("meetingID"), brief.lastMeetingID}};
    return request;
}

QCoro::Task<> MeetingBriefs::removePending(QSet<QString> keeping)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    Notifications& centre = model->notifications();
    const QStringList pending = co_await centre.pendingIdentifiers();
    if (!model)
        co_return;
    // Only identifiers with the brief prefix are touched, so other notifications of the
    // application stay.
    for (const QString& id : pending)
        if (id.startsWith(requestPrefix) && !keeping.contains(id))
            model->notifications().remove(id);
}

QCoro::Task<> MeetingBriefs::schedule()
{
    QPointer<MeetingBriefs> self(this);
    QPointer<AppModel> model = m_model;
    if (!model || !model->briefsEnabled() || !model->calendar().isEnabled() || !model->calendar().isAuthorized()) {
        // With briefs or the calendar off, an empty keep set withdraws every pending brief.
        co_await removePending({});
        if (self && model)
            model->setUpcomingBrief(std::nullopt);
        co_return;
    }

    const QDateTime now = model->clock().now();
    const qint64 lead = qint64(model->briefMinutes()) * 60;
    QSet<QString> kept;

    std::map<QString, QDateTime> sent;
    const QJsonObject stored = model->settings().object(sentKey).value_or(QJsonObject());
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QDateTime date = QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs);
        // Entries older than two days are dropped here and so vanish from the settings when the
        // pass writes the list back.
        if (date.isValid() && date > now.addSecs(-sentKeepSeconds))
            sent[it.key()] = date;
    }

    const QStringList pendingList = co_await model->notifications().pendingIdentifiers();
    if (!self || !model)
        co_return;
    const QSet<QString> pending(pendingList.begin(), pendingList.end());

    std::optional<UpcomingBrief> upcoming;
    const std::vector<CalendarEvent> events = co_await model->calendar().upcoming(now, windowHours);
    if (!self || !model)
        co_return;

    bool askedSettings = false;
    for (const CalendarEvent& event : events) {
        if (event.start <= now)
            continue;
        const std::optional<QString> key = MeetingSeries::seriesKey(event.title);
        if (!key)
            continue;
        const std::optional<MeetingBrief> brief = model->brief(*key, event.start);
        if (!brief)
            continue;

        // Chosen before any notification check, so the model gets the nearest event within the
        // hour even when reminders are not allowed.
        if (now.secsTo(event.start) <= upcomingSeconds && (!upcoming || event.start < upcoming->event.start))
            upcoming = UpcomingBrief{brief->seriesKey, event};

        const QString id = requestIdentifier(event);
        const QDateTime fire = event.start.addSecs(-lead);
        // The reminder time has passed but the event has not begun. A reminder still pending is
        // left alone, and one recorded as sent is not repeated. With a 10 minute lead and an event
        // at 10:00, the record says 9:50, so a pass at 9:52 skips it. With neither, it is sent
        // late.
        if (fire <= now) {
            if (pending.contains(id)) {
                kept.insert(id);
                continue;
            }
            if (const auto found = sent.find(id); found != sent.end() && found->second <= now)
                continue;
        }
        // Kept in advance and taken out again if notifications are refused or adding fails, so the
        // final clean-up also withdraws an older request under that identifier.
        kept.insert(id);

        // Done once per pass and only when some event needs a reminder, so the user is not asked
        // for permission without cause.
        if (!askedSettings) {
            askedSettings = true;
            const NotificationSettings settings = co_await model->notifications().settings();
            if (!self || !model)
                co_return;
            if (settings.authorization == NotificationAuthorization::notDetermined) {
                co_await model->notifications().requestAuthorization();
                if (!self || !model)
                    co_return;
            }
            co_await model->refreshNotificationStatus();
            if (!self || !model)
                co_return;
        }
        if (model->notificationsAllowed() == false) {
            kept.remove(id);
            continue;
        }

        const QDateTime due = std::max(fire, now);
        // Counts from when the reminder is due, not from now: planned at 9:30 for 9:50, it says 10
        // minutes for an event at 10:00. Sent late at 9:56:30 it says 3, and in the last minute it
        // says 1 instead of 0.
        const int minutes = int(std::max<qint64>(1, due.msecsTo(event.start) / 60'000));
        NotificationRequest request = content(*brief, event, minutes);
        request.identifier = id;
        if (fire > now)
            request.fireAt = fire;
        request.staleAt = event.start; // a reminder is no use once the meeting began
        const bool added = co_await model->notifications().add(std::move(request));
        if (!self || !model)
            co_return;
        // Records the planned time even when it lies ahead; a later pass treats it as sent only
        // once that time has passed.
        if (added)
            sent[id] = due;
        else
            kept.remove(id);
    }

    QJsonObject written;
    for (const auto& [id, date] : sent)
        written.insert(id, isoUtc(date));
    model->settings().setObject(sentKey, written);

    model->setUpcomingBrief(upcoming);
    co_await removePending(kept);
}

} // namespace kavu
