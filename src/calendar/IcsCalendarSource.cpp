#include "IcsCalendarSource.h"

#include "CalendarReader.h"
#include "foundation/AppLocation.h"
#include "foundation/TextUnits.h"
#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavu {

std::optional<QString> videoHostForApp(const QString& appName)
{
    const QString lower = appName.toLower();
    for (const char* key : {"zoom", "meet", "teams", "webex", "slack", "facetime"}) {
        if (lower.contains(QLatin1String(key)))
            return QString::fromLatin1(key);
    }
    return std::nullopt;
}

const std::vector<std::pair<QString, QString>>& IcsCalendarSource::videoHosts()
{
    static const std::vector<std::pair<QString, QString>> hosts{
        {QStringLiteral("zoom.us/j/"), QStringLiteral("zoom")},
        {QStringLiteral("meet.google.com"), QStringLiteral("meet")},
        {QStringLiteral("teams.microsoft.com"), QStringLiteral("teams")},
        {QStringLiteral("teams.live.com"), QStringLiteral("teams")},
        {QStringLiteral("webex.com"), QStringLiteral("webex")},
        {QStringLiteral("whereby.com"), QStringLiteral("whereby")},
        {QStringLiteral("around.co"), QStringLiteral("around")},
        {QStringLiteral("slack.com/huddle"), QStringLiteral("slack")},
        {QStringLiteral("facetime.apple.com"), QStringLiteral("facetime")},
    };
    return hosts;
}

namespace {

struct Participant {
    QString url;
    std::optional<QString> name;
    bool isRoomOrResource = false;
    bool declined = false;
};

// One occurrence as read from the file, before the mapping rules.
struct RawEvent {
    QString uid;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    bool cancelled = false;
    QString summary;
    std::optional<QString> description;
    std::optional<QString> url;
    std::optional<QString> location;
    std::vector<Participant> attendees;
    std::optional<Participant> organizer;
};

std::optional<QString> text(const char* value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

std::optional<QString> nilIfBlank(const QString& value)
{
    if (value.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

QString trimSpacesAndTabs(const QString& value)
{
    qsizetype first = 0, last = value.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(value.at(first)))
        ++first;
    while (last > first && blank(value.at(last - 1)))
        --last;
    return value.mid(first, last - first);
}


QDateTime toDateTime(icaltimetype t, const icaltimezone* zone)
{
    if (icaltime_is_null_time(t))
        return {};
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    if (!t.zone && zone)
        t.zone = zone;
    if (icaltime_is_utc(t))
        return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::UTC);
    if (t.zone) {
        const icaltimetype u = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return QDateTime(QDate(u.year, u.month, u.day), QTime(u.hour, u.minute, u.second), QTimeZone::UTC);
    }
    // Floating time: the same wall-clock time wherever the user is.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

Participant participant(icalproperty* p, const char* value)
{
    Participant out;
    out.url = QString::fromUtf8(value ? value : "");
    if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
        out.name = text(icalparameter_get_cn(cn));
    if (icalparameter* cutype = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER)) {
        const auto type = icalparameter_get_cutype(cutype);
        out.isRoomOrResource = type == ICAL_CUTYPE_ROOM || type == ICAL_CUTYPE_RESOURCE;
    }
    if (icalparameter* partstat = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
        out.declined = icalparameter_get_partstat(partstat) == ICAL_PARTSTAT_DECLINED;
    return out;
}

// The e-mail of a calendar address: what follows "mailto:" (the scheme is
// case-insensitive in calendar files).
std::optional<QString> emailOf(const QString& url)
{
    if (url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return url.mid(7);
    return std::nullopt;
}

bool isUser(const Participant& p, const QString& userEmail)
{
    const auto email = emailOf(p.url);
    return email && !userEmail.isEmpty() && email->compare(userEmail, Qt::CaseInsensitive) == 0;
}

RawEvent readEvent(icalcomponent* c)
{
    RawEvent e;
    e.uid = text(icalcomponent_get_uid(c)).value_or(QString());
    const icaltimetype dtstart = icalcomponent_get_dtstart(c);
    e.allDay = dtstart.is_date;
    e.start = toDateTime(dtstart, nullptr);
    const icaltimetype dtend = icalcomponent_get_dtend(c);
    e.end = icaltime_is_null_time(dtend) ? e.start : toDateTime(dtend, dtstart.zone);
    if (e.end < e.start)
        e.end = e.start;
    e.cancelled = icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED;
    e.summary = text(icalcomponent_get_summary(c)).value_or(QString());
    e.description = text(icalcomponent_get_description(c));
    e.location = text(icalcomponent_get_location(c));
    if (icalproperty* url = icalcomponent_get_first_property(c, ICAL_URL_PROPERTY))
        e.url = text(icalproperty_get_url(url));
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY))
        e.attendees.push_back(participant(p, icalproperty_get_attendee(p)));
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ORGANIZER_PROPERTY))
        e.organizer = participant(p, icalproperty_get_organizer(p));
    return e;
}

// Both ends of the range count, so a query up to t + 15 min finds an event
// starting exactly then.
bool overlaps(const QDateTime& start, const QDateTime& end, const QDateTime& from, const QDateTime& to)
{
    if (start == end)
        return start >= from && start <= to;
    return start <= to && end > from;
}

// Steps of recurrence iterators one calendar file may take, and one event:
// a rule that needs more within the asked window is logged and left out.
constexpr int stepsPerFile = 200000;
constexpr int stepsPerEvent = 50000;
// A calendar folder holds others' invitations: a file may not stall the
// calendar. Calendars are kilobytes to a few megabytes; libical's parser is
// quadratic in a line's length, and one step of its iterator can walk a
// rule's every second until it finds a match, which no limit of steps stops.
constexpr qint64 largestFile = 8 * 1024 * 1024;
constexpr qsizetype longestLine = 64 * 1024;
// A sanitized build runs every step several times slower; its reads get the
// same margin, so the steps' own limits still decide which file is too big.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int buildSlowdown = 5;
#else
constexpr int buildSlowdown = 1;
#endif
constexpr std::chrono::milliseconds readTimePerFile{1000 * buildSlowdown};

// A file's read is bounded by the processor time its thread spends: on an idle
// machine that is the wall clock, and a busy machine, which slows every read,
// does not make a good file look like a bad one.
class ReadDeadline {
public:
    explicit ReadDeadline(std::chrono::nanoseconds budget)
        : m_end(spent() + budget)
    {
    }
    bool hasExpired() const { return spent() >= m_end; }

private:
    static std::chrono::nanoseconds spent()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    std::chrono::nanoseconds m_end;
};
// The seconds, minutes, hours or days one step may walk between matches.
constexpr qint64 longestWalk = 400000;
// Observances repeating without end: a real zone has a standard and a
// daylight one.
constexpr int openEndedObservances = 8;

enum class Expansion { whole, tooMany, impossible, outOfTime };

// The day-level parts of a rule, as a day's test: what limits the days a
// rule of hours, minutes or seconds (or of days) lands on.
struct DayRule {
    std::vector<int> months;
    std::vector<int> monthDays;
    std::vector<int> yearDays;
    std::vector<int> weekdays; // 1 Monday … 7 Sunday
    bool gregorian = true;

    bool limits() const { return !months.empty() || !monthDays.empty() || !yearDays.empty() || !weekdays.empty(); }

    bool matches(const QDate& d) const
    {
        auto in = [](const std::vector<int>& values, int value, int count) {
            return values.empty() || std::ranges::any_of(values, [&](int v) {
                return v > 0 ? v == value : count + v + 1 == value;
            });
        };
        return (months.empty() || std::ranges::find(months, d.month()) != months.end())
               && in(monthDays, d.day(), d.daysInMonth()) && in(yearDays, d.dayOfYear(), d.daysInYear())
               && (weekdays.empty() || std::ranges::find(weekdays, d.dayOfWeek()) != weekdays.end());
    }

    // False when no month of the rule has any of its days, e.g. the 30th
    // of February: libical would look for one until its last year.
    bool canMatch() const
    {
        if (!gregorian || monthDays.empty())
            return true;
        static constexpr int longest[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int month = 1; month <= 12; ++month) {
            if (!months.empty() && std::ranges::find(months, month) == months.end())
                continue;
            for (int day : monthDays)
                if (day != 0 && std::abs(day) <= longest[month - 1])
                    return true;
        }
        return false;
    }
};

DayRule dayRuleOf(const icalrecurrencetype& rule)
{
    DayRule out;
    out.gregorian = !rule.rscale || qstricmp(rule.rscale, "GREGORIAN") == 0;
    for (int i = 0; i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.months.push_back(icalrecurrencetype_month_month(rule.by_month[i]));
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && rule.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.monthDays.push_back(rule.by_month_day[i]);
    // Days of the year limit only rules of hours and shorter.
    if (rule.freq < ICAL_DAILY_RECURRENCE)
        for (int i = 0; i < ICAL_BY_YEARDAY_SIZE && rule.by_year_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            out.yearDays.push_back(rule.by_year_day[i]);
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int weekday = icalrecurrencetype_day_day_of_week(rule.by_day[i]); // 1 Sunday … 7 Saturday
        if (weekday >= 1 && weekday <= 7)
            out.weekdays.push_back((weekday + 5) % 7 + 1);
    }
    return out;
}

QDate dayOf(const icaltimetype& t)
{
    return QDate(t.year, t.month, t.day);
}

// A moment as a time of the event's own kind: in its zone, in UTC, or on the
// local wall clock for a floating time.
icaltimetype icalTimeLike(const QDateTime& moment, const icaltimetype& like)
{
    if (like.zone || icaltime_is_utc(like)) {
        const icaltimezone* zone = like.zone ? like.zone : icaltimezone_get_utc_timezone();
        return icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), 0, zone);
    }
    const QDateTime local = moment.toLocalTime();
    icaltimetype t = icaltime_null_time();
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    t.hour = local.time().hour();
    t.minute = local.time().minute();
    t.second = local.time().second();
    return t;
}

// A time's fields as one ordered number, for comparing times of one zone
// without converting them.
qint64 wallClock(const icaltimetype& t)
{
    return ((((qint64(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

// Every occurrence of a master event within the range; instances that have
// their own overriding component, or an exception date, are left out. Not
// whole when the rule needed more steps than `budget` allows, can never
// match, or the file's time ran out.
Expansion expand(icalcomponent* c, const RawEvent& master, const QSet<qint64>& overridden, const QDateTime& from,
                 const QDateTime& to, int& budget, const ReadDeadline& deadline, std::vector<RawEvent>& out)
{
    icalproperty* rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    icalproperty* rdate = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY);
    const qint64 length = master.start.msecsTo(master.end);
    auto add = [&](const QDateTime& start) {
        if (overridden.contains(start.toMSecsSinceEpoch()))
            return;
        RawEvent occurrence = master;
        occurrence.start = start;
        occurrence.end = start.addMSecs(length);
        if (overlaps(occurrence.start, occurrence.end, from, to))
            out.push_back(std::move(occurrence));
    };
    if (!rrule && !rdate) {
        add(master.start);
        return Expansion::whole;
    }
    QSet<qint64> excluded;
    const icaltimetype dtstart = icalcomponent_get_dtstart(c);
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
        excluded.insert(toDateTime(icalproperty_get_exdate(p), dtstart.zone).toMSecsSinceEpoch());
    QSet<qint64> seen;
    auto addOnce = [&](const QDateTime& start) {
        const qint64 key = start.toMSecsSinceEpoch();
        if (excluded.contains(key) || seen.contains(key))
            return;
        seen.insert(key);
        add(start);
    };
    Expansion result = Expansion::whole;
    if (rrule) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        const DayRule days = dayRuleOf(rule);
        if (!days.canMatch())
            return Expansion::impossible;
        // libical checks a rule's end inside its search for the next match,
        // not its count: the rule is walked without its count (counted here)
        // and ends with the window, so no step looks beyond it.
        const icaltimetype lastTime = icalTimeLike(to.addDays(1), dtstart);
        icalrecurrencetype walked = rule;
        walked.count = 0;
        if (icaltime_is_null_time(rule.until) || toDateTime(rule.until, dtstart.zone) > to.addDays(1))
            walked.until = lastTime;
        icalrecur_iterator* it = icalrecur_iterator_new(walked, dtstart);
        if (it) {
            // Walk only from the window on (less one occurrence's length and a
            // day for zone differences); a rule with a count must be counted
            // from its start, within the bound.
            const QDateTime earliest = from.addMSecs(-length).addDays(-1);
            const bool endedBefore =
                !icaltime_is_null_time(rule.until) && toDateTime(rule.until, dtstart.zone) < earliest;
            icaltimetype at = dtstart;
            if (rule.count == 0 && earliest > master.start && !endedBefore) {
                at = icalTimeLike(earliest, dtstart);
                icalrecur_iterator_set_start(it, at);
            }
            // The window's ends on the event's own clock, a day wider: steps
            // are compared as they come and only those inside are converted,
            // once the rule is known to fit.
            const qint64 first = wallClock(icalTimeLike(earliest, dtstart));
            const qint64 last = wallClock(lastTime);
            const QDate lastDay = dayOf(lastTime);
            // A rule of days or shorter with day limits walks every day (or
            // second) up to the next matching day inside one step: before a
            // step, that walk (to the end of the first matching day after the
            // current one, or to the window's end) must be short enough.
            const bool walksDays = rule.freq <= ICAL_DAILY_RECURRENCE && days.limits() && days.gregorian;
            static constexpr qint64 unitSeconds[] = {1, 60, 3600, 86400};
            const qint64 stride = walksDays ? unitSeconds[rule.freq] * std::max<qint64>(1, rule.interval) : 1;
            QDate walkedFrom;
            QDate walkTo;
            const int limit = std::min(budget, stepsPerEvent);
            int steps = 0;
            int produced = 0;
            std::vector<icaltimetype> inside;
            while (!endedBefore && (rule.count == 0 || produced < rule.count)) {
                if (steps == limit) {
                    result = Expansion::tooMany;
                    break;
                }
                if (deadline.hasExpired()) {
                    result = Expansion::outOfTime;
                    break;
                }
                if (walksDays) {
                    const QDate day = dayOf(at);
                    if (day != walkedFrom) {
                        walkedFrom = day;
                        walkTo = lastDay;
                        for (QDate d = day.addDays(1); d.isValid() && d < lastDay; d = d.addDays(1)) {
                            if (days.matches(d)) {
                                walkTo = d;
                                break;
                            }
                        }
                    }
                    const qint64 walk = ((day.daysTo(walkTo) + 1) * 86400) / stride;
                    if (walk > longestWalk) {
                        result = Expansion::tooMany;
                        break;
                    }
                }
                ++steps;
                const icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next))
                    break;
                ++produced;
                at = next;
                const qint64 clock = wallClock(next);
                if (clock > last)
                    break;
                if (clock >= first)
                    inside.push_back(next);
            }
            budget -= steps;
            icalrecur_iterator_free(it);
            if (result != Expansion::whole)
                return result;
            for (const icaltimetype& t : inside) {
                if (deadline.hasExpired())
                    return Expansion::outOfTime;
                addOnce(toDateTime(t, dtstart.zone));
            }
        }
    } else {
        addOnce(master.start);
    }
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype period = icalproperty_get_rdate(p);
        const icaltimetype when = icaltime_is_null_time(period.time) ? period.period.start : period.time;
        if (!icaltime_is_null_time(when))
            addOnce(toDateTime(when, dtstart.zone));
    }
    return result;
}

void collectEvents(icalcomponent* root, std::vector<icalcomponent*>& out)
{
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        out.push_back(root);
        return;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT))
        collectEvents(c, out);
}

CalendarEvent mapped(const RawEvent& e, const QString& userEmail)
{
    std::vector<Participant> people = e.attendees;
    if (e.organizer) {
        const bool listed = std::ranges::any_of(people, [&](const Participant& p) {
            return p.url.compare(e.organizer->url, Qt::CaseInsensitive) == 0;
        });
        if (!listed)
            people.insert(people.begin(), *e.organizer);
    }
    std::erase_if(people, [&](const Participant& p) { return isUser(p, userEmail) || p.isRoomOrResource; });

    CalendarEvent out;
    QSet<QString> seen;
    for (const Participant& p : people) {
        const std::optional<QString> email = emailOf(p.url);
        QString name;
        if (auto trimmed = p.name ? nilIfBlank(trimSpacesAndTabs(*p.name)) : std::nullopt)
            name = *trimmed;
        else if (email)
            name = email->section(u'@', 0, 0);
        if (name.isEmpty())
            continue;
        const QString key = email ? email->toLower() : name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.invitees.push_back({name, email});
    }

    if (e.description) {
        const QString trimmed = e.description->trimmed();
        if (!trimmed.isEmpty())
            out.notes = firstGraphemes(trimmed, 2000);
    }

    QStringList parts;
    for (const auto& part : {e.description, e.url, e.location})
        if (part)
            parts << *part;
    const QString haystack = parts.join(u' ').toLower();
    for (const auto& [host, key] : IcsCalendarSource::videoHosts()) {
        if (haystack.contains(host)) {
            out.hasVideoLink = true;
            out.videoHost = key;
            break;
        }
    }

    const QString title = trimSpacesAndTabs(e.summary);
    out.title = title.isEmpty() ? tr("Evento sin título") : title;
    out.source = QString::fromLatin1(IcsCalendarSource::sourceID);
    out.eventID = e.uid;
    out.start = e.start;
    out.end = e.end;
    return out;
}

bool keep(const RawEvent& e, const QString& userEmail)
{
    if (e.allDay || e.cancelled)
        return false;
    // A meeting paired with it must be storable and read back.
    if (!isStorableDate(e.start) || !isStorableDate(e.end))
        return false;
    return std::ranges::none_of(e.attendees, [&](const Participant& p) { return p.declined && isUser(p, userEmail); });
}


// The calendar's owner where the file names one: the services' exports give
// the owner's address as the calendar's name.
QString ownerAddress(icalcomponent* root)
{
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        icalcomponent* first = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
        return first ? ownerAddress(first) : QString();
    }
    for (icalproperty* p = icalcomponent_get_first_property(root, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(root, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        if (!name || qstricmp(name, "X-WR-CALNAME") != 0)
            continue;
        QString value = QString::fromUtf8(icalproperty_get_x(p)).trimmed();
        if (auto email = emailOf(value))
            value = *email;
        static const QRegularExpression address(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
        if (address.match(value).hasMatch())
            return value;
    }
    return {};
}

// A line a read logs: once per file and content (`onceKey`), or every time
// (no key).
struct LogLine {
    QString onceKey;
    QString message;
};

// Set only in the reading program: its lines go back to the application,
// which logs them, each once-only line once.
std::vector<LogLine>* childLog = nullptr;

void emitLine(const LogLine& line)
{
    static QMutex lock;
    static QSet<QString> reported;
    if (!line.onceKey.isEmpty()) {
        QMutexLocker locker(&lock);
        if (reported.contains(line.onceKey))
            return;
        reported.insert(line.onceKey);
    }
    logWarning(line.message);
}

void note(LogLine line)
{
    if (childLog)
        childLog->push_back(std::move(line));
    else
        emitLine(line);
}

// Logged once per file and content: the calendar is read again at every query.
void reportOnce(const QString& name, const QByteArray& bytes, const QString& message)
{
    note({name + QLatin1Char('|') + QString::number(qHash(bytes)) + QLatin1Char('|') + message, message});
}

QString nameForLog(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("un calendario") : name;
}

// The calendar as the subject or object of a log line.
QString calendarForLog(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("un calendario sin nombre") : QStringLiteral("el calendario ") + name;
}

// The text up to its first NUL (where libical's reader stops), without its
// content lines (a line and its folded continuations) longer than
// `longestLine`. `dropped` counts the lines left out.
QByteArray withoutLongLines(const QByteArray& text, int& dropped)
{
    const qsizetype end = std::min(text.size(), text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    QByteArray out;
    out.reserve(end);
    qsizetype lineStart = 0; // where the current content line began
    qsizetype pos = 0;
    auto finish = [&](qsizetype lineEnd) {
        if (lineEnd - lineStart > longestLine)
            ++dropped;
        else
            out.append(text.constData() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
    };
    while (pos < end) {
        const char* newline = static_cast<const char*>(std::memchr(text.constData() + pos, '\n', size_t(end - pos)));
        const qsizetype next = newline ? qsizetype(newline - text.constData()) + 1 : end;
        // A line starting with a space or a tab continues the one before.
        const bool continues = pos > lineStart && (text.at(pos) == ' ' || text.at(pos) == '\t');
        if (!continues && pos > lineStart)
            finish(pos);
        pos = next;
    }
    if (end > lineStart)
        finish(end);
    return out;
}

// libical's parser fed line by line from a text, stopping when the file's
// time is up.
struct LineFeed {
    const char* at;
    const char* end;
    const ReadDeadline* deadline;
    bool expired = false;
};

char* nextLine(char* buffer, size_t size, void* data)
{
    auto* feed = static_cast<LineFeed*>(data);
    if (feed->at >= feed->end || size < 2)
        return nullptr;
    if (feed->deadline->hasExpired()) {
        feed->expired = true;
        return nullptr;
    }
    const size_t room = std::min(size - 1, size_t(feed->end - feed->at));
    const void* newline = std::memchr(feed->at, '\n', room);
    const size_t count = newline ? size_t(static_cast<const char*>(newline) - feed->at) + 1 : room;
    std::memcpy(buffer, feed->at, count);
    buffer[count] = '\0';
    feed->at += count;
    return buffer;
}

icalcomponent* parse(const QByteArray& text, const ReadDeadline& deadline, bool& expired)
{
    LineFeed feed{text.constData(), text.constData() + text.size(), &deadline};
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, &feed);
    const icalerrorstate state = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    icalcomponent* root = icalparser_parse(parser, nextLine);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, state);
    icalparser_free(parser);
    expired = feed.expired;
    return root;
}

void collectZones(icalcomponent* root, std::vector<icalcomponent*>& out)
{
    if (icalcomponent_isa(root) == ICAL_VTIMEZONE_COMPONENT) {
        out.push_back(root);
        return;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT))
        collectZones(c, out);
}

// Removes time zones with more observances repeating without end than any
// zone has: libical works out every one of them up to each asked year. An
// event in such a zone reads as one in an unknown zone.
void dropDamagedZones(icalcomponent* root, const QString& name, const QByteArray& bytes)
{
    std::vector<icalcomponent*> zones;
    collectZones(root, zones);
    for (icalcomponent* zone : zones) {
        int openEnded = 0;
        for (icalcomponent* c = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
                const icalrecurrencetype rule = icalproperty_get_rrule(p);
                if (rule.count == 0 && icaltime_is_null_time(rule.until))
                    ++openEnded;
            }
        }
        if (openEnded <= openEndedObservances)
            continue;
        icalproperty* tzidProperty = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
        const char* tzidText = tzidProperty ? icalproperty_get_tzid(tzidProperty) : nullptr;
        const QString tzid = QString::fromUtf8(tzidText ? tzidText : "");
        reportOnce(name, bytes,
                   QStringLiteral("la zona horaria %1 de %2 tiene %3 reglas sin fin; se deja fuera")
                       .arg(tzid, nameForLog(name))
                       .arg(openEnded));
        icalcomponent* parent = icalcomponent_get_parent(zone);
        icalcomponent_remove_component(parent, zone);
        icalcomponent_free(zone);
    }
}

// Each occurrence with the user of its calendar.
using Occurrences = std::vector<std::pair<RawEvent, QString>>;

// Where a reading process is, in memory it shares with the application: the
// event being read when it was stopped.
struct ReadProgress {
    std::atomic<int> component{-1};
    char uid[256] = {};
    int startError = 0; // errno of a reading program that could not be started
};

// Adds the occurrences of one calendar file within the range, leaving out the
// events at the `skipped` places; a file that needs more than its time is
// logged and left out whole, and the answer is true.
bool readCalendarHere(const IcsCalendarSource::IcsFile& file, const QDateTime& from, const QDateTime& to,
                      const QString& userEmail, const QSet<int>& skipped, ReadProgress* progress,
                      Occurrences& occurrences)
{
    const ReadDeadline deadline(readTimePerFile);
    if (file.text.size() > largestFile) {
        reportOnce(file.name, file.text.left(4096),
                   QStringLiteral("%1 pasa de %2 MB; se deja fuera")
                       .arg(calendarForLog(file.name))
                       .arg(largestFile / (1024 * 1024)));
        return false;
    }
    int dropped = 0;
    const QByteArray cleaned = withoutLongLines(file.text, dropped);
    if (dropped > 0)
        reportOnce(file.name, file.text,
                   QStringLiteral("%1 tiene %2 líneas de más de %3 kB; se leen sin ellas")
                       .arg(calendarForLog(file.name))
                       .arg(dropped)
                       .arg(longestLine / 1024));
    auto outOfTime = [&] {
        reportOnce(file.name, file.text,
                   QStringLiteral("%1 tarda demasiado en leerse; se deja fuera").arg(calendarForLog(file.name)));
        return true;
    };
    bool expired = false;
    icalcomponent* root = parse(cleaned, deadline, expired);
    if (expired) {
        if (root)
            icalcomponent_free(root);
        return outOfTime();
    }
    if (!root || (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT && icalcomponent_isa(root) != ICAL_XROOT_COMPONENT
                  && icalcomponent_isa(root) != ICAL_VEVENT_COMPONENT)) {
        if (root)
            icalcomponent_free(root);
        if (!file.name.isEmpty())
            reportOnce(file.name, file.text,
                       QStringLiteral("no se pudo interpretar %1; se deja fuera").arg(calendarForLog(file.name)));
        return false;
    }
    dropDamagedZones(root, file.name, file.text);
    const QString user = userEmail.isEmpty() ? ownerAddress(root) : userEmail;
    std::vector<icalcomponent*> components;
    collectEvents(root, components);

    // Instances moved or changed on their own replace their master's.
    std::map<QString, QSet<qint64>> overridden;
    for (icalcomponent* c : components) {
        const icaltimetype rid = icalcomponent_get_recurrenceid(c);
        if (!icaltime_is_null_time(rid)) {
            const QString uid = text(icalcomponent_get_uid(c)).value_or(QString());
            overridden[uid].insert(toDateTime(rid, icalcomponent_get_dtstart(c).zone).toMSecsSinceEpoch());
        }
    }
    int budget = stepsPerFile;
    std::vector<RawEvent> found;
    for (int index = 0; index < int(components.size()); ++index) {
        icalcomponent* c = components[size_t(index)];
        if (deadline.hasExpired()) {
            icalcomponent_free(root);
            return outOfTime();
        }
        if (skipped.contains(index))
            continue;
        if (progress) {
            const char* uid = icalcomponent_get_uid(c);
            std::strncpy(progress->uid, uid ? uid : "", sizeof progress->uid - 1);
            progress->component.store(index);
        }
        const RawEvent raw = readEvent(c);
        // All-day events are never kept: not worth expanding.
        if (!raw.start.isValid() || raw.allDay)
            continue;
        if (!icaltime_is_null_time(icalcomponent_get_recurrenceid(c))) {
            if (overlaps(raw.start, raw.end, from, to))
                found.push_back(raw);
            continue;
        }
        const auto own = overridden.find(raw.uid);
        std::vector<RawEvent> expanded;
        switch (expand(c, raw, own == overridden.end() ? QSet<qint64>{} : own->second, from, to, budget, deadline,
                       expanded)) {
        case Expansion::whole:
            std::ranges::move(expanded, std::back_inserter(found));
            break;
        case Expansion::tooMany:
            note({{}, QStringLiteral("el evento repetido %1 de %2 tiene demasiadas repeticiones; se deja fuera")
                          .arg(raw.uid, nameForLog(file.name))});
            break;
        case Expansion::impossible:
            reportOnce(file.name, file.text,
                       QStringLiteral("el evento repetido %1 de %2 tiene una regla que nunca se cumple; se deja fuera")
                           .arg(raw.uid, nameForLog(file.name)));
            break;
        case Expansion::outOfTime:
            icalcomponent_free(root);
            return outOfTime();
        }
    }
    if (progress)
        progress->component.store(-1);
    for (RawEvent& e : found)
        occurrences.emplace_back(std::move(e), user);
    icalcomponent_free(root);
    return false;
}

// What a reading process sends back: its occurrences and log lines.
void put(QDataStream& out, const std::optional<QString>& value)
{
    out << value.has_value() << value.value_or(QString());
}

void get(QDataStream& in, std::optional<QString>& value)
{
    bool has = false;
    QString text;
    in >> has >> text;
    value = has ? std::optional(text) : std::nullopt;
}

void put(QDataStream& out, const Participant& p)
{
    out << p.url;
    put(out, p.name);
    out << p.isRoomOrResource << p.declined;
}

void get(QDataStream& in, Participant& p)
{
    in >> p.url;
    get(in, p.name);
    in >> p.isRoomOrResource >> p.declined;
}

QByteArray encodeRead(bool leftOut, const Occurrences& occurrences, const std::vector<LogLine>& log)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << leftOut << quint32(occurrences.size());
    for (const auto& [e, user] : occurrences) {
        out << e.uid << e.start << e.end << e.allDay << e.cancelled << e.summary;
        put(out, e.description);
        put(out, e.url);
        put(out, e.location);
        out << quint32(e.attendees.size());
        for (const Participant& p : e.attendees)
            put(out, p);
        out << e.organizer.has_value();
        if (e.organizer)
            put(out, *e.organizer);
        out << user;
    }
    out << quint32(log.size());
    for (const LogLine& line : log)
        out << line.onceKey << line.message;
    return bytes;
}

bool decodeRead(const QByteArray& bytes, bool& leftOut, Occurrences& occurrences, std::vector<LogLine>& log)
{
    QDataStream in(bytes);
    quint32 count = 0;
    in >> leftOut >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        RawEvent e;
        QString user;
        in >> e.uid >> e.start >> e.end >> e.allDay >> e.cancelled >> e.summary;
        get(in, e.description);
        get(in, e.url);
        get(in, e.location);
        quint32 attendees = 0;
        in >> attendees;
        for (quint32 a = 0; a < attendees && in.status() == QDataStream::Ok; ++a)
            get(in, e.attendees.emplace_back());
        bool hasOrganizer = false;
        in >> hasOrganizer;
        if (hasOrganizer)
            get(in, e.organizer.emplace());
        in >> user;
        occurrences.emplace_back(std::move(e), std::move(user));
    }
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        LogLine line;
        in >> line.onceKey >> line.message;
        log.push_back(std::move(line));
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

// A read is asked for by the application and answered by the reading program.
QByteArray encodeRequest(const IcsCalendarSource::IcsFile& file, const QDateTime& from, const QDateTime& to,
                         const QString& userEmail, const QSet<int>& skipped)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << file.name << file.text << from << to << userEmail << QList<int>(skipped.begin(), skipped.end());
    return bytes;
}

// A request holds one file, at most one byte past the limit, and a few names.
constexpr qint64 largestRequest = largestFile + 1024 * 1024;

// A reading process that stopped for want of processor time (one stopped from
// outside, or not scheduled) is ended by the wall clock, long after any fair
// read.
constexpr std::chrono::seconds readWallTimePerFile{30 * buildSlowdown};

struct ChildRead {
    // `unfinished`: ended by the wall clock before it spent its processor time;
    // `cancelled`: ended because the source went away.
    enum class End { finished, stopped, unfinished, cancelled, failed } end = End::failed;
    bool leftOut = false; // the reader left the whole file out for its time
    int component = -1;   // the event being read when it was stopped
    QString uid;
    QString error; // why no process could read it
    Occurrences occurrences;
    std::vector<LogLine> log;
};

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Above the descriptors the reading process is given (0, 1, 3), so that
// placing one never closes another.
bool lift(Fd& fd)
{
    if (fd.get() > 3)
        return true;
    const int high = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 4);
    if (high < 0)
        return false;
    fd.reset(high);
    return true;
}

std::chrono::nanoseconds processorTime(const rusage& usage)
{
    return std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec)
           + std::chrono::seconds(usage.ru_stime.tv_sec) + std::chrono::microseconds(usage.ru_stime.tv_usec);
}

} // namespace

// What the reads of one source share: one read at a time, the reading process
// running, the files whose read was stopped, and whether the source is gone.
struct IcsCalendarSource::Reads {
    QMutex lock;
    std::atomic<bool> cancelled{false};

    QMutex childLock;
    QWaitCondition childGone;
    pid_t child = 0; // until reaped

    // A file as it was read: a rewrite, a move over it or a change of its
    // rights gives another.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Stopped {
        Stamp stamp;
        QSet<int> skipped; // events whose read was stopped
        bool leftOut = false;
    };
    // Under `lock`.
    QHash<QString, Stopped> stopped;

    // Ends the reading process and waits until it is reaped; no read starts
    // after.
    void stop()
    {
        cancelled.store(true);
        QMutexLocker locker(&childLock);
        if (child > 0)
            ::kill(child, SIGKILL);
        while (child > 0)
            childGone.wait(&childLock);
    }
};

namespace {

// Reads one file in a process of its own, a fresh program that shares no lock
// with this one: a rule libical cannot expand within bounds may spin inside
// one of its calls, which no check between calls stops; the process is killed
// when it has spent its processor time, a second past the read's own limit,
// and dies with the application.
ChildRead readInChild(IcsCalendarSource::Reads& reads, const QString& program, const IcsCalendarSource::IcsFile& file,
                      const QDateTime& from, const QDateTime& to, const QString& userEmail, const QSet<int>& skipped)
{
    ChildRead result;
    const auto failed = [&](int error) {
        result.end = ChildRead::End::failed;
        result.error = QString::fromLocal8Bit(std::strerror(error));
        return result;
    };
    // The request lies in memory the reader reads at its own pace: a reader
    // that dies leaves no writer here blocked or signalled.
    const QByteArray request = encodeRequest(file, from, to, userEmail, skipped);
    Fd requestFd(::memfd_create("kavu-calendar-request", MFD_CLOEXEC));
    if (!requestFd.valid() || !lift(requestFd))
        return failed(errno);
    for (qsizetype at = 0; at < request.size();) {
        const ssize_t n = ::write(requestFd.get(), request.constData() + at, size_t(request.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : EIO);
        at += n;
    }
    if (::lseek(requestFd.get(), 0, SEEK_SET) != 0)
        return failed(errno);
    Fd progressFd(::memfd_create("kavu-calendar-progress", MFD_CLOEXEC));
    if (!progressFd.valid() || !lift(progressFd) || ::ftruncate(progressFd.get(), sizeof(ReadProgress)) != 0)
        return failed(errno);
    void* shared = ::mmap(nullptr, sizeof(ReadProgress), PROT_READ | PROT_WRITE, MAP_SHARED, progressFd.get(), 0);
    if (shared == MAP_FAILED)
        return failed(errno);
    auto* progress = new (shared) ReadProgress;
    const auto unmap = qScopeGuard([&] {
        progress->~ReadProgress();
        ::munmap(shared, sizeof(ReadProgress));
    });
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return failed(errno);
    Fd resultIn(fds[0]), resultOut(fds[1]);
    if (!lift(resultOut))
        return failed(errno);

    // Everything the child needs is made before it exists: between fork and
    // exec it may only make system calls.
    QByteArray path = QFile::encodeName(program);
    char* const argv[] = {path.data(), nullptr};
    const rlim_t cpuSeconds = rlim_t(std::chrono::ceil<std::chrono::seconds>(readTimePerFile).count()) + 1;
    // The hard limit kills a process that does not end at the soft one's signal.
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    const rlimit noCore{0, 0};
    sigset_t noSignals;
    ::sigemptyset(&noSignals);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    {
        QMutexLocker locker(&reads.childLock);
        if (reads.cancelled.load()) {
            result.end = ChildRead::End::cancelled;
            return result;
        }
        pid = ::fork();
        if (pid == 0) {
            // Only the request, the result and the progress stay open.
            if (::dup2(requestFd.get(), 0) < 0 || ::dup2(resultOut.get(), 1) < 0 || ::dup2(progressFd.get(), 3) < 0)
                ::_exit(127);
            ::close_range(4, ~0u, 0);
            // A crash or a kill there is the read's, not the application's: no
            // crash marker, no core file, no orderly quit; and the limit's
            // signal reaches it.
            for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGPIPE})
                ::sigaction(sig, &byDefault, nullptr);
            ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_CPU, &cpu);
            // It ends with the application, also one that was killed before
            // this line.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(127);
            ::execve(argv[0], argv, environ);
            progress->startError = errno;
            ::_exit(127);
        }
        if (pid > 0)
            reads.child = pid;
    }
    if (pid < 0)
        return failed(errno);
    resultOut.reset();
    requestFd.reset();

    QByteArray bytes;
    bool killedByClock = false;
    const QDeadlineTimer deadline(readWallTimePerFile);
    for (;;) {
        pollfd fd{resultIn.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            char buffer[65536];
            const ssize_t n = ::read(resultIn.get(), buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                continue;
            }
            if (n == 0 || errno != EINTR)
                break;
        }
        if (reads.cancelled.load())
            break;
        if (deadline.hasExpired()) {
            killedByClock = true;
            break;
        }
    }
    resultIn.reset();
    if (killedByClock || reads.cancelled.load()) {
        QMutexLocker locker(&reads.childLock);
        ::kill(pid, SIGKILL);
    }
    // Waited for without reaping, so that no kill reaches another process
    // that took its number.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    rusage usage{};
    {
        QMutexLocker locker(&reads.childLock);
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        reads.child = 0;
        reads.childGone.wakeAll();
    }
    if (progress->startError != 0)
        return failed(progress->startError);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0
        && decodeRead(bytes, result.leftOut, result.occurrences, result.log)) {
        result.end = ChildRead::End::finished;
        return result;
    }
    result.occurrences.clear();
    result.log.clear();
    if (reads.cancelled.load()) {
        result.end = ChildRead::End::cancelled;
    } else if (killedByClock && processorTime(usage) < readTimePerFile) {
        // Not the file's fault: it never had its time.
        result.end = ChildRead::End::unfinished;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        // The reader's own failure (memory, its pipes): nothing to hold
        // against the file, which the next query reads again.
        result.end = ChildRead::End::failed;
        result.error = QStringLiteral("el lector terminó con el código %1").arg(WEXITSTATUS(status));
    } else {
        result.end = ChildRead::End::stopped;
        result.component = progress->component.load();
        result.uid = QString::fromUtf8(progress->uid, qstrnlen(progress->uid, sizeof progress->uid));
    }
    return result;
}

// What came of one file's read: its events read (some perhaps left out), the
// whole file left out for its time, or no verdict on the file.
struct FileRead {
    enum class Verdict { read, leftOut, none } verdict = Verdict::none;
    QSet<int> skipped; // events left out for their time
};

// Adds the occurrences of one calendar file within the range. An event whose
// rule held its read past the time is logged and left out, and the file read
// once more without it; a file that still takes too long is left out whole.
// The events at `skipped` are left out from the start.
FileRead readCalendar(IcsCalendarSource::Reads& reads, const QString& program, const IcsCalendarSource::IcsFile& file,
                      const QDateTime& from, const QDateTime& to, const QString& userEmail, QSet<int> skipped,
                      Occurrences& occurrences)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        ChildRead read = readInChild(reads, program, file, from, to, userEmail, skipped);
        for (const LogLine& line : read.log)
            emitLine(line);
        switch (read.end) {
        case ChildRead::End::finished:
            if (read.leftOut)
                return {FileRead::Verdict::leftOut, skipped};
            std::ranges::move(read.occurrences, std::back_inserter(occurrences));
            return {FileRead::Verdict::read, skipped};
        case ChildRead::End::failed:
            logWarning(QStringLiteral("no se pudo leer %1: %2; se deja fuera esta vez")
                           .arg(calendarForLog(file.name), read.error));
            return {};
        case ChildRead::End::unfinished:
            logWarning(QStringLiteral("la lectura de %1 no terminó; se deja fuera esta vez").arg(calendarForLog(file.name)));
            return {};
        case ChildRead::End::cancelled:
            return {};
        case ChildRead::End::stopped:
            break;
        }
        if (read.component < 0)
            break;
        emitLine({file.name + QLatin1Char('|') + QString::number(qHash(file.text)) + QStringLiteral("|stalled|")
                      + QString::number(read.component),
                  QStringLiteral("el evento %1 de %2 no se pudo leer a tiempo; se deja fuera")
                      .arg(read.uid, nameForLog(file.name))});
        skipped.insert(read.component);
    }
    reportOnce(file.name, file.text,
               QStringLiteral("%1 tarda demasiado en leerse; se deja fuera").arg(calendarForLog(file.name)));
    return {FileRead::Verdict::leftOut, skipped};
}

std::vector<CalendarEvent> keptAndMapped(Occurrences& occurrences)
{
    std::ranges::stable_sort(occurrences, {}, [](const auto& o) { return o.first.start; });
    std::vector<CalendarEvent> out;
    for (const auto& [e, user] : occurrences)
        if (keep(e, user))
            out.push_back(mapped(e, user));
    return out;
}

// Reads all of a descriptor, up to `limit` bytes; false when it holds more or
// cannot be read.
bool readAll(int fd, qint64 limit, QByteArray& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.size() + n > limit)
            return false;
        out.append(buffer, n);
    }
}

IcsCalendarSource::Reads::Stamp stampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

} // namespace

int runCalendarReader(int requestFd, int resultFd, int progressFd)
{
    void* shared = ::mmap(nullptr, sizeof(ReadProgress), PROT_READ | PROT_WRITE, MAP_SHARED, progressFd, 0);
    if (shared == MAP_FAILED)
        return 1;
    // The application made it and watches it.
    auto* progress = static_cast<ReadProgress*>(shared);
    QByteArray request;
    if (!readAll(requestFd, largestRequest, request))
        return 1;
    QDataStream in(request);
    IcsCalendarSource::IcsFile file;
    QDateTime from, to;
    QString userEmail;
    QList<int> skipped;
    in >> file.name >> file.text >> from >> to >> userEmail >> skipped;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return 1;
    std::vector<LogLine> log;
    childLog = &log;
    Occurrences occurrences;
    const bool leftOut = readCalendarHere(file, from, to, userEmail, QSet<int>(skipped.begin(), skipped.end()),
                                          progress, occurrences);
    const QByteArray bytes = encodeRead(leftOut, occurrences, log);
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(resultFd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        at += n;
    }
    return 0;
}

QString IcsCalendarSource::readerProgram()
{
    return AppLocation::helper(QStringLiteral("kavu-calendar-reader"), QStringLiteral(KAVU_CALENDAR_READER_PATH));
}

std::vector<CalendarEvent> IcsCalendarSource::eventsIn(const std::vector<QByteArray>& icsTexts, const QDateTime& from,
                                                       const QDateTime& to, const QString& userEmail)
{
    std::vector<IcsFile> files;
    for (const QByteArray& text : icsTexts)
        files.push_back({QString(), text});
    return eventsIn(files, from, to, userEmail);
}

std::vector<CalendarEvent> IcsCalendarSource::eventsIn(const std::vector<IcsFile>& icsFiles, const QDateTime& from,
                                                       const QDateTime& to, const QString& userEmail)
{
    Reads reads;
    const QString program = readerProgram();
    Occurrences occurrences;
    for (const IcsFile& file : icsFiles)
        readCalendar(reads, program, file, from, to, userEmail, {}, occurrences);
    return keptAndMapped(occurrences);
}

IcsCalendarSource::IcsCalendarSource(Settings& settings, QObject* parent, std::function<QString()> accountEmail)
    : CalendarSource(parent), m_settings(settings), m_accountEmail(std::move(accountEmail)),
      m_readerProgram(readerProgram()), m_reads(std::make_shared<Reads>())
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatch();
        emit storeChanged();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        // An atomic replace drops the old file from the watch; add the new one.
        rewatch();
        emit storeChanged();
    });
    rewatch();
}

IcsCalendarSource::~IcsCalendarSource()
{
    m_reads->stop();
}

QString IcsCalendarSource::folder() const
{
    return m_settings.string(QString::fromLatin1(folderKey), QString());
}

bool IcsCalendarSource::isAuthorized() const
{
    const QString path = folder();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

void IcsCalendarSource::rewatch()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!isAuthorized())
        return;
    QStringList paths{folder()};
    QDirIterator it(folder(), {QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    m_watcher.addPaths(paths);
}

QFuture<std::vector<CalendarEvent>> IcsCalendarSource::events(const QDateTime& from, const QDateTime& to)
{
    if (!isAuthorized())
        return QtFuture::makeReadyValueFuture(std::vector<CalendarEvent>{});
    const QString path = folder();
    // The setting, else the signed-in account; else each file's owner.
    QString userEmail = m_settings.string(QString::fromLatin1(userEmailKey), QString()).trimmed();
    if (userEmail.isEmpty() && m_accountEmail)
        userEmail = m_accountEmail().trimmed();
    return QtConcurrent::run([reads = m_reads, program = m_readerProgram, path, userEmail, from, to] {
        QStringList files;
        QDirIterator it(path, {QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        Occurrences occurrences;
        for (const QString& name : std::as_const(files)) {
            if (reads->cancelled.load())
                break;
            const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                logWarning(QStringLiteral("no se pudo leer el calendario %1: %2")
                               .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
                continue;
            }
            QFile file;
            struct stat st {};
            if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                continue;
            }
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const Reads::Stamp stamp = stampOf(st);
            // One read at a time, one file at a time: a query made meanwhile
            // waits for one file's time at most.
            QMutexLocker locker(&reads->lock);
            // A file whose read was stopped is not read again until it
            // changes: it would cost its time at every query.
            QSet<int> skipped;
            if (const auto known = reads->stopped.constFind(name);
                known != reads->stopped.constEnd() && known->stamp == stamp) {
                if (known->leftOut)
                    continue;
                skipped = known->skipped;
            }
            // One byte past the limit is enough to know the file is too large.
            const IcsFile read{name, file.read(largestFile + 1)};
            const FileRead result = readCalendar(*reads, program, read, from, to, userEmail, skipped, occurrences);
            switch (result.verdict) {
            case FileRead::Verdict::read:
                if (result.skipped.isEmpty())
                    reads->stopped.remove(name);
                else
                    reads->stopped.insert(name, {stamp, result.skipped, false});
                break;
            case FileRead::Verdict::leftOut:
                reads->stopped.insert(name, {stamp, result.skipped, true});
                break;
            case FileRead::Verdict::none:
                break;
            }
        }
        return keptAndMapped(occurrences);
    });
}

QFuture<bool> IcsCalendarSource::requestAccess()
{
    // A desktop has no calendar permission to ask for: a readable folder is access.
    if (isAuthorized() || !m_chooser)
        return QtFuture::makeReadyValueFuture(isAuthorized());
    return chooseFolder();
}

QFuture<bool> IcsCalendarSource::chooseFolder()
{
    if (!m_chooser)
        return QtFuture::makeReadyValueFuture(false);
    return m_chooser().then(this, [this](const std::optional<QString>& chosen) {
        if (!chosen || chosen->isEmpty())
            return false;
        setFolder(*chosen);
        return isAuthorized();
    });
}

void IcsCalendarSource::setFolder(const QString& path)
{
    m_settings.setString(QString::fromLatin1(folderKey), path);
    rewatch();
    emit storeChanged();
}

} // namespace kavu
