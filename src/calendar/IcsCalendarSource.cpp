#include "IcsCalendarSource.h"

#include "foundation/TextUnits.h"
#include "foundation/AppLanguage.h"
#include "foundation/IsoDate.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <libical/ical.h>

#include <algorithm>
#include <iterator>
#include <map>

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
// their own overriding component, or an exception date, are left out. False
// when the rule needed more steps than `budget` allows.
bool expand(icalcomponent* c, const RawEvent& master, const QSet<qint64>& overridden, const QDateTime& from,
            const QDateTime& to, int& budget, std::vector<RawEvent>& out)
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
        return true;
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
    bool whole = true;
    if (rrule) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
        if (it) {
            // Walk only from the window on (less one occurrence's length and a
            // day for zone differences); a rule with a count must be counted
            // from its start, within the bound.
            const QDateTime earliest = from.addMSecs(-length).addDays(-1);
            const bool endedBefore =
                !icaltime_is_null_time(rule.until) && toDateTime(rule.until, dtstart.zone) < earliest;
            if (rule.count == 0 && earliest > master.start && !endedBefore)
                icalrecur_iterator_set_start(it, icalTimeLike(earliest, dtstart));
            // The window's ends on the event's own clock, a day wider: steps
            // are compared as they come and only those inside are converted.
            const qint64 first = wallClock(icalTimeLike(earliest, dtstart));
            const qint64 last = wallClock(icalTimeLike(to.addDays(1), dtstart));
            const int limit = std::min(budget, stepsPerEvent);
            int steps = 0;
            while (!endedBefore) {
                if (steps == limit) {
                    whole = false;
                    break;
                }
                ++steps;
                const icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next))
                    break;
                const qint64 clock = wallClock(next);
                if (clock > last)
                    break;
                if (clock >= first)
                    addOnce(toDateTime(next, dtstart.zone));
            }
            budget -= steps;
            icalrecur_iterator_free(it);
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
    return whole;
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

// Logged once per file and content: the calendar is read again at every query.
void reportUnreadable(const QString& name, const QByteArray& bytes)
{
    static QMutex lock;
    static QSet<QString> reported;
    const QString key = name + QLatin1Char('|') + QString::number(qHash(bytes));
    QMutexLocker locker(&lock);
    if (reported.contains(key))
        return;
    reported.insert(key);
    logWarning(QStringLiteral("no se pudo interpretar el calendario %1; se deja fuera").arg(name));
}

} // namespace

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
    // Each occurrence with the user of its calendar.
    std::vector<std::pair<RawEvent, QString>> occurrences;
    for (const IcsFile& file : icsFiles) {
        icalcomponent* root = icalparser_parse_string(file.text.constData());
        if (!root || (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT
                      && icalcomponent_isa(root) != ICAL_XROOT_COMPONENT
                      && icalcomponent_isa(root) != ICAL_VEVENT_COMPONENT)) {
            if (root)
                icalcomponent_free(root);
            if (!file.name.isEmpty())
                reportUnreadable(file.name, file.text);
            continue;
        }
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
        for (icalcomponent* c : components) {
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
            if (expand(c, raw, own == overridden.end() ? QSet<qint64>{} : own->second, from, to, budget, expanded))
                std::ranges::move(expanded, std::back_inserter(found));
            else
                logWarning(QStringLiteral("el evento repetido %1 de %2 tiene demasiadas repeticiones; se deja fuera")
                               .arg(raw.uid, file.name.isEmpty() ? QStringLiteral("un calendario") : file.name));
        }
        for (RawEvent& e : found)
            occurrences.emplace_back(std::move(e), user);
        icalcomponent_free(root);
    }
    std::ranges::stable_sort(occurrences, {}, [](const auto& o) { return o.first.start; });

    std::vector<CalendarEvent> out;
    for (const auto& [e, user] : occurrences)
        if (keep(e, user))
            out.push_back(mapped(e, user));
    return out;
}

IcsCalendarSource::IcsCalendarSource(Settings& settings, QObject* parent, std::function<QString()> accountEmail)
    : CalendarSource(parent), m_settings(settings), m_accountEmail(std::move(accountEmail))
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
    return QtConcurrent::run([lock = m_lock, path, userEmail, from, to] {
        QMutexLocker locker(lock.get());
        QStringList files;
        QDirIterator it(path, {QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        std::vector<IcsFile> texts;
        for (const QString& name : std::as_const(files)) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                logWarning(QStringLiteral("no se pudo leer el calendario %1: %2").arg(name, file.errorString()));
                continue;
            }
            texts.push_back({name, file.readAll()});
        }
        return eventsIn(texts, from, to, userEmail);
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
