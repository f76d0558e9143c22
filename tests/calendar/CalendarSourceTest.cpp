/*
 * Checks IcsCalendarSource from calendar text to finished events: the mapping of fields and
 * people, repeat rules over a window, the user's address, the watched folder, the log lines and
 * the time a read may cost. Most tests build their text with event() or zonedRepeats(), wrap it
 * with calendar() and pass it to eventsIn(); the others write files to a temporary folder and
 * query a source object. Tests of logging clear g_logLines, install captureLog just for the read
 * and then put the previous handler back. Reads that might not end go through within(), which also
 * measures their processor time.
 */
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "calendar/IcsCalendarSource.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>

#include <sys/resource.h>

using namespace kavu;

namespace {

// The text needs its trailing Z: without it Qt takes the time as local, and the tests would depend
// on the machine's zone.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

QByteArray calendar(const QString& body)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kavu//tests//EN\r\n") + body
                   + QStringLiteral("END:VCALENDAR\r\n");
    // Line ends are first brought down to a bare LF and then all turned into CRLF. Replacing LF
    // directly would turn the CRLF already in the frame into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toUtf8();
}

// `start` and `end` go in as they stand, so they carry their own Z. `extra` must be whole lines
// with a final newline, since END:VEVENT follows it directly. The four texts are put in by one
// arg() call, so a percent sign inside `extra` is not taken for a placeholder.
QString event(const QString& uid, const QString& start, const QString& end, const QString& extra)
{
    return QStringLiteral("BEGIN:VEVENT\nUID:%1\nDTSTAMP:20250101T000000Z\nDTSTART:%2\nDTEND:%3\n%4END:VEVENT\n")
        .arg(uid, start, end, extra);
}

// A repeating event timed in a zone: one row of a table of events.
struct ZonedRepeat {
    const char* uid;
    const char* zone;
    const char* start;
    const char* end;
    const char* summary;
    const char* rule;
};

// The times are written without a Z because TZID gives their zone; one zone serves both start and
// end.
QString zonedRepeats(std::initializer_list<ZonedRepeat> rows)
{
    QString text;
    for (const ZonedRepeat& r : rows)
        text += QStringLiteral("BEGIN:VEVENT\nUID:%1\nDTSTAMP:20250101T000000Z\n"
                               "DTSTART;TZID=%2:%3\nDTEND;TZID=%2:%4\n"
                               "SUMMARY:%5\nRRULE:%6\nEND:VEVENT\n")
                    .arg(QString::fromLatin1(r.uid), QString::fromLatin1(r.zone), QString::fromLatin1(r.start),
                         QString::fromLatin1(r.end), QString::fromUtf8(r.summary), QString::fromLatin1(r.rule));
    return text;
}

const QString me = QStringLiteral("me@example.com");

// Reads the text as a single calendar with `me` as the user, over March 2025 unless the test gives
// a narrower window.
std::vector<CalendarEvent> read(const QString& body, const char* from = "2025-03-01T00:00:00Z",
                                const char* to = "2025-03-31T00:00:00Z")
{
    return IcsCalendarSource::eventsIn({calendar(body)}, utc(from), utc(to), me);
}

using Invitees = std::vector<CalendarEvent::Invitee>;
// Builds an expected invitee, to be compared whole with what the read gives: name and address both
// have to match.
CalendarEvent::Invitee person(const char* name, std::optional<const char*> email = std::nullopt)
{
    return {QString::fromUtf8(name), email ? std::optional<QString>(QString::fromUtf8(*email)) : std::nullopt};
}

} // namespace

// One calendar holding a repeating meeting (with an exception date and one
// moved occurrence), an all-day event, a declined and a cancelled meeting and
// a call with a video link.
TEST(IcsCalendarSource, MapsAMixedCalendarToTheKeptOccurrences)
{
    // The daily rule gives 3 to 7 March at 09:00. EXDATE takes out the 5th, and the second
    // "weekly" event moves the 6th to 14:00 through its RECURRENCE-ID, which leaves the 3rd, 4th
    // and 7th as the rule made them.
    const QString body =
        event(QStringLiteral("weekly"), QStringLiteral("20250303T090000Z"), QStringLiteral("20250303T093000Z"),
              QStringLiteral("SUMMARY:  Sync diario\t\n"
                             "RRULE:FREQ=DAILY;COUNT=5\n"
                             "EXDATE:20250305T090000Z\n"
                             "ORGANIZER;CN=Alice Ruiz:mailto:alice@example.com\n"
                             "ATTENDEE;CN=Alice Ruiz;PARTSTAT=ACCEPTED:mailto:alice@example.com\n"
                             "ATTENDEE;CN=Yo;PARTSTAT=ACCEPTED:mailto:ME@example.com\n"
                             "ATTENDEE;CN=Bob:mailto:bob@example.com\n"
                             "ATTENDEE;CN=Sala Norte;CUTYPE=ROOM:mailto:room-north@example.com\n"
                             "ATTENDEE;CN=Proyector;CUTYPE=RESOURCE:mailto:beamer@example.com\n"
                             "ATTENDEE;CN=Roberto:mailto:BOB@Example.com\n"
                             "ATTENDEE:mailto:carol@example.org\n"
                             "ATTENDEE:urn:uuid:0b1d\n"
                             "ATTENDEE;CN=  :mailto:dave\n"))
        + event(QStringLiteral("weekly"), QStringLiteral("20250306T140000Z"), QStringLiteral("20250306T143000Z"),
                QStringLiteral("RECURRENCE-ID:20250306T090000Z\nSUMMARY:Sync movido\n"
                               "ATTENDEE;CN=Bob:mailto:bob@example.com\n"))
        + QStringLiteral("BEGIN:VEVENT\nUID:holiday\nDTSTAMP:20250101T000000Z\nDTSTART;VALUE=DATE:20250304\n"
                         "DTEND;VALUE=DATE:20250305\nSUMMARY:Festivo\nEND:VEVENT\n")
        + event(QStringLiteral("declined"), QStringLiteral("20250304T120000Z"), QStringLiteral("20250304T130000Z"),
                QStringLiteral("SUMMARY:No voy\nATTENDEE;PARTSTAT=DECLINED:mailto:me@EXAMPLE.com\n"
                               "ATTENDEE;CN=Eva:mailto:eva@example.com\n"))
        + event(QStringLiteral("cancelled"), QStringLiteral("20250304T150000Z"), QStringLiteral("20250304T160000Z"),
                QStringLiteral("SUMMARY:Cancelada\nSTATUS:CANCELLED\nATTENDEE;CN=Eva:mailto:eva@example.com\n"))
        + event(QStringLiteral("call"), QStringLiteral("20250304T170000Z"), QStringLiteral("20250304T180000Z"),
                QStringLiteral("SUMMARY:Llamada con cliente\n"
                               "DESCRIPTION:  Únete: https://teams.microsoft.com/l/meetup\\n  \n"
                               "LOCATION:https://ZOOM.us/j/123456\n"
                               "ORGANIZER;CN=Fran:mailto:fran@example.com\n"
                               "ATTENDEE;CN=Gus:mailto:gus@example.com\n"));

    const auto events = read(body);
    // Three plain occurrences, the moved one and the call. The all-day, the declined and the
    // cancelled event are dropped.
    ASSERT_EQ(events.size(), 5u);

    // The thirteen lines of people and rules come down to four invitees. The user is left out
    // although the address is in capitals, and so are the room, the resource and the attendee
    // without a mailto address. Roberto has Bob's address in other capitals, so the first entry
    // stands. Where CN is missing or blank the name is taken from the address: "carol" from the
    // part before the @, "dave" from the whole.
    const Invitees weeklyInvitees{person("Alice Ruiz", "alice@example.com"), person("Bob", "bob@example.com"),
                                  person("carol", "carol@example.org"), person("dave", "dave")};
    const QDateTime days[] = {utc("2025-03-03T09:00:00Z"), utc("2025-03-04T09:00:00Z"), utc("2025-03-07T09:00:00Z")};
    std::vector<const CalendarEvent*> weekly;
    for (const auto& e : events)
        if (e.eventID == u"weekly" && e.title == u"Sync diario")
            weekly.push_back(&e);
    // The count is asserted because the loop below indexes three entries.
    ASSERT_EQ(weekly.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(weekly[i]->start, days[i]);
        EXPECT_EQ(weekly[i]->end, days[i].addSecs(1800));
        EXPECT_EQ(weekly[i]->invitees, weeklyInvitees);
        EXPECT_EQ(weekly[i]->source, u"ics");
        EXPECT_FALSE(weekly[i]->notes.has_value());
        EXPECT_FALSE(weekly[i]->hasVideoLink);
    }
    // Occurrences share their eventID, so id() has to tell them apart by something more.
    EXPECT_NE(weekly[0]->id(), weekly[1]->id());

    // Occurrences in start order: the moved one takes its new time.
    EXPECT_EQ(events[0].start, days[0]);
    EXPECT_EQ(events[1].start, days[1]);
    // 4 March 17:00 comes after that day's 09:00 occurrence and before the moved one on the 6th,
    // hence index 2.
    const CalendarEvent& call = events[2];
    EXPECT_EQ(call.title, u"Llamada con cliente");
    // Fran is the organizer and not among the attendees, so he is put in front of them.
    EXPECT_EQ(call.invitees, (Invitees{person("Fran", "fran@example.com"), person("Gus", "gus@example.com")}));
    // The escaped \n at the end of the description becomes a line break and is trimmed together
    // with the spaces.
    EXPECT_EQ(call.notes, QStringLiteral("Únete: https://teams.microsoft.com/l/meetup"));
    EXPECT_TRUE(call.hasVideoLink);
    EXPECT_EQ(call.videoHost, QStringLiteral("zoom")); // table order, not position in the text
    EXPECT_EQ(events[3].title, u"Sync movido");
    // The moved occurrence still belongs to its series: the title and time are its own, the
    // eventID is not.
    EXPECT_EQ(events[3].eventID, u"weekly");
    EXPECT_EQ(events[3].start, utc("2025-03-06T14:00:00Z"));
    EXPECT_EQ(events[4].start, days[2]);
}

TEST(IcsCalendarSource, NotesAreTrimmedAndCutButTheLinkIsSoughtInAllOfThem)
{
    // The link starts after 2500 characters, well past the 2000 that are kept, so finding "meet"
    // shows that the search runs on the text before it is cut.
    const QString longNotes = QString(2500, u'x') + QStringLiteral(" https://meet.google.com/abc-defg");
    const auto events = read(
        event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
              QStringLiteral("SUMMARY: \t \nDESCRIPTION:%1\n").arg(longNotes))
        + event(QStringLiteral("b"), QStringLiteral("20250310T120000Z"), QStringLiteral("20250310T130000Z"),
                QStringLiteral("SUMMARY:Blank notes\nDESCRIPTION:   \\n  \\n\nURL:https://example.com/x\n")));
    ASSERT_EQ(events.size(), 2u);
    // A title of nothing but spaces and tabs counts as missing. The expected text goes through
    // tr(), so the check follows the application's language.
    EXPECT_EQ(events[0].title, tr("Evento sin título"));
    EXPECT_EQ(events[0].notes, QString(2000, u'x'));
    EXPECT_TRUE(events[0].hasVideoLink);
    EXPECT_EQ(events[0].videoHost, QStringLiteral("meet"));
    // Spaces and escaped line breaks alone are no notes at all, rather than an empty text. The URL
    // is searched for a link too, but its host is not a video service.
    EXPECT_FALSE(events[1].notes.has_value());
    EXPECT_FALSE(events[1].hasVideoLink);
    EXPECT_FALSE(events[1].videoHost.has_value());
}

TEST(IcsCalendarSource, OrganizerIsFirstOnlyWhenNotAnAttendee)
{
    const auto events = read(
        event(QStringLiteral("mine"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
              QStringLiteral("SUMMARY:Mía\nORGANIZER;CN=Yo:mailto:me@example.com\n"
                             "ATTENDEE;CN=Yo:mailto:me@example.com\n"
                             "ATTENDEE;CN=Ana:mailto:ana@example.com\nATTENDEE;CN=Luis:mailto:luis@example.com\n"))
        + event(QStringLiteral("theirs"), QStringLiteral("20250310T120000Z"), QStringLiteral("20250310T130000Z"),
                QStringLiteral("SUMMARY:Suya\nORGANIZER;CN=Marta:mailto:marta@example.com\n"
                               "ATTENDEE;CN=Ana:mailto:ana@example.com\n"
                               "ATTENDEE;CN=Marta Gil:mailto:marta@example.com\n")));
    ASSERT_EQ(events.size(), 2u);
    // The user is both organizer and attendee here and must not come back in through the
    // organizer's line.
    EXPECT_EQ(events[0].invitees, (Invitees{person("Ana", "ana@example.com"), person("Luis", "luis@example.com")}));
    // Marta organizes and attends: she keeps her place among the attendees, and the name from that
    // line, "Marta Gil", is the one used.
    EXPECT_EQ(events[1].invitees, (Invitees{person("Ana", "ana@example.com"), person("Marta Gil", "marta@example.com")}));
}

TEST(IcsCalendarSource, RangeAndVideoHostOfApps)
{
    const QString body = event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"),
                               QStringLiteral("20250310T110000Z"), QStringLiteral("SUMMARY:A\n"));
    // An event already running when the range begins is part of it.
    EXPECT_EQ(read(body, "2025-03-10T10:30:00Z", "2025-03-10T12:00:00Z").size(), 1u);
    // The event ends at 11:00, exactly where this range starts, and is out.
    EXPECT_TRUE(read(body, "2025-03-10T11:00:00Z", "2025-03-10T12:00:00Z").empty());
    // The range's end is included: an event starting right then matches.
    EXPECT_EQ(read(body, "2025-03-10T09:00:00Z", "2025-03-10T10:00:00Z").size(), 1u);
    EXPECT_TRUE(read(body, "2025-03-10T09:00:00Z", "2025-03-10T09:59:59Z").empty());
    // A damaged file gives nothing instead of failing the others.
    EXPECT_TRUE(IcsCalendarSource::eventsIn({QByteArray("not a calendar")}, utc("2025-03-01T00:00:00Z"),
                                            utc("2025-04-01T00:00:00Z"), me).empty());

    // The key is found from a part of the application's name: "Google Chrome (Meet)" gives "meet"
    // although the browser's name comes first. An application not known for calls gives nothing.
    const std::vector<std::pair<const char*, std::optional<QString>>> apps{
        {"Microsoft Teams", QStringLiteral("teams")}, {"Slack Huddle", QStringLiteral("slack")},
        {"Google Chrome (Meet)", QStringLiteral("meet")}, {"zoom.us", QStringLiteral("zoom")},
        {"Webex", QStringLiteral("webex")}, {"FaceTime", QStringLiteral("facetime")}, {"Discord", std::nullopt}};
    for (const auto& [app, key] : apps)
        EXPECT_EQ(videoHostForApp(QString::fromUtf8(app)), key) << app;
}

TEST(IcsCalendarSource, ReadsTheFolderAndNoticesChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const QString folder = dir.filePath(QStringLiteral("calendars"));

    // With no folder set, a source has no access, cannot obtain it and answers a query with an
    // empty list instead of failing.
    IcsCalendarSource unset(settings);
    EXPECT_FALSE(unset.isAuthorized());
    EXPECT_FALSE(unset.requestAccess().result());
    EXPECT_TRUE(unset.events(utc("2025-03-01T00:00:00Z"), utc("2025-04-01T00:00:00Z")).result().empty());

    ASSERT_TRUE(QDir().mkpath(folder));
    settings.setString(QString::fromLatin1(IcsCalendarSource::folderKey), folder);
    settings.setString(QString::fromLatin1(IcsCalendarSource::userEmailKey), me);
    QFile file(folder + QStringLiteral("/work.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(calendar(event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
                              QStringLiteral("SUMMARY:Primera\n"))));
    // Closing writes out what QFile still holds, so the source finds the whole calendar on disk.
    file.close();

    IcsCalendarSource source(settings);
    EXPECT_EQ(source.id(), u"ics");
    EXPECT_TRUE(source.isAuthorized());
    EXPECT_TRUE(source.requestAccess().result());
    auto events = source.events(utc("2025-03-01T00:00:00Z"), utc("2025-04-01T00:00:00Z")).result();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Primera");

    // The spy is in place before the file is touched, so the notice of this change cannot slip
    // past it.
    QSignalSpy changed(&source, &CalendarSource::storeChanged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(calendar(event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
                              QStringLiteral("SUMMARY:Cambiada\n"))));
    file.close();
    // wait() runs the event loop, which the notice needs to arrive, and gives up after 30 seconds.
    // The file was closed before, so the query that follows sees the new text whole.
    EXPECT_TRUE(changed.wait(30000));
    events = source.events(utc("2025-03-01T00:00:00Z"), utc("2025-04-01T00:00:00Z")).result();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Cambiada");

    // A new calendar file in the folder is noticed too.
    changed.clear();
    // This file did not exist when the source was made, so noticing it takes a watch on the folder
    // and not just on the known files.
    QFile second(folder + QStringLiteral("/home.ics"));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write(calendar(event(QStringLiteral("b"), QStringLiteral("20250311T100000Z"), QStringLiteral("20250311T110000Z"),
                                QStringLiteral("SUMMARY:Otra\n"))));
    second.close();
    EXPECT_TRUE(changed.wait(30000));
    // Both files count now: the changed one and the new one.
    EXPECT_EQ(source.events(utc("2025-03-01T00:00:00Z"), utc("2025-04-01T00:00:00Z")).result().size(), 2u);
}

namespace {

// Shared by the tests that check logging; each of them clears it before its read.
QStringList g_logLines;
// Stands in for Qt's message handler while a read runs. The lock covers the appending alone, so
// tests look at the list after their reads have ended.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& line)
{
    // Reads log from worker threads.
    static QMutex lock;
    QMutexLocker locker(&lock);
    g_logLines << line;
}

} // namespace

// A rule is walked only over the asked window: a rule that began long ago
// still has today's occurrences, and a time zone no one knows costs no more.
TEST(IcsCalendarSource, RulesThatBeganLongAgoAreExpandedOverTheWindow)
{
    const QString hourly = event(QStringLiteral("hourly"), QStringLiteral("20000101T000000Z"),
                                 QStringLiteral("20000101T003000Z"),
                                 QStringLiteral("SUMMARY:Cada hora\nRRULE:FREQ=HOURLY\n"));
    // The window's end is included, so 10:00, 11:00 and 12:00 give three. The 09:00 occurrence
    // ended at 09:30 and is out.
    auto events = read(hourly, "2025-03-10T10:00:00Z", "2025-03-10T12:00:00Z");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].start, utc("2025-03-10T10:00:00Z"));
    EXPECT_EQ(events[2].start, utc("2025-03-10T12:00:00Z"));

    // Three minutely events from a zone the file does not define.
    const QString minutely = zonedRepeats({
        {"m1", "Nowhere/Unknown", "20000101T000000", "20000101T000100", "Minuto", "FREQ=MINUTELY"},
        {"m2", "Nowhere/Unknown", "20000101T000000", "20000101T000100", "Minuto", "FREQ=MINUTELY"},
        {"m3", "Nowhere/Unknown", "20000101T000000", "20000101T000100", "Minuto", "FREQ=MINUTELY"},
    });
    events = read(minutely, "2025-03-10T10:00:00Z", "2025-03-10T10:10:00Z");
    // Eleven starts from 10:00 to 10:10 for each of three events. The occurrence of 09:59 ends at
    // 10:00 exactly and does not count. A minutely rule fills every minute, so the total stays the
    // same whichever whole-minute offset the unknown zone is given.
    EXPECT_EQ(events.size(), 33u);
}

// The rule does reach the asked day: a hundred million minutes from 2000 last about 190 years, and
// March 2025 lies some 13 million steps in. Its absence from the answer therefore comes from the
// bound and not from a lack of occurrences.
TEST(IcsCalendarSource, ARuleBeyondTheBoundIsLoggedAndLeftOut)
{
    // A count must be walked from the start: a hundred million minutes
    // cannot be, and the other event of the file stays.
    const QString body =
        event(QStringLiteral("endless"), QStringLiteral("20000101T000000Z"), QStringLiteral("20000101T000100Z"),
              QStringLiteral("SUMMARY:Sin fin\nRRULE:FREQ=MINUTELY;COUNT=100000000\n"))
        + event(QStringLiteral("plain"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
                QStringLiteral("SUMMARY:Normal\n"));
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const auto events = read(body, "2025-03-10T09:00:00Z", "2025-03-10T12:00:00Z");
    // The handler is put back before the first ASSERT, which would leave the test and keep the
    // capture installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Normal");
    // One line for the whole read: the event left out is named by its UID, and the plain meeting
    // causes no message.
    ASSERT_EQ(g_logLines.size(), 1);
    EXPECT_TRUE(g_logLines[0].startsWith(QStringLiteral("Kavu: "))) << g_logLines[0].toStdString();
    EXPECT_TRUE(g_logLines[0].contains(QStringLiteral("endless"))) << g_logLines[0].toStdString();
}

// A file's log line names it, and reads right when the file has no name.
TEST(IcsCalendarSource, LogLinesNameTheCalendarOrSayItHasNone)
{
    struct Row {
        const char* fileName;
        const char* expected;
    };
    // The two texts differ in how they refer to the calendar, not just in the name put in, so both
    // are compared whole.
    const Row rows[] = {
        {"", "Kavu: un calendario sin nombre tiene 1 líneas de más de 64 kB; se leen sin ellas"},
        {"trabajo.ics", "Kavu: el calendario trabajo.ics tiene 1 líneas de más de 64 kB; se leen sin ellas"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fileName);
        // 70 * 1024 characters make one line longer than 64 kB. The other lines of the file are
        // short, hence the count of 1 in the message.
        const QString body =
            event(QStringLiteral("long"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
                  QStringLiteral("SUMMARY:Larga\nDESCRIPTION:") + QString(70 * 1024, u'x') + u'\n')
            + event(QStringLiteral("plain"), QStringLiteral("20250310T120000Z"), QStringLiteral("20250310T130000Z"),
                    QStringLiteral("SUMMARY:Normal\n"));
        g_logLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const auto events = IcsCalendarSource::eventsIn(
            {IcsCalendarSource::IcsFile{QString::fromUtf8(row.fileName), calendar(body)}},
            utc("2025-03-10T00:00:00Z"), utc("2025-03-11T00:00:00Z"), me);
        qInstallMessageHandler(previous);
        // The check asks just that the file still gives events; whether the one with the long line
        // is among them is left open.
        EXPECT_FALSE(events.empty());
        ASSERT_EQ(g_logLines.size(), 1);
        EXPECT_EQ(g_logLines[0], QString::fromUtf8(row.expected));
    }
}

// With no "calendarUserEmail", the user is the signed-in account, else the
// owner a calendar names; the setting wins when set.
TEST(IcsCalendarSource, TheUserIsTheSettingElseTheAccountElseTheCalendarsOwner)
{
    const QString people = QStringLiteral("ATTENDEE;CN=Yo;PARTSTAT=ACCEPTED:mailto:me@example.com\n"
                                          "ATTENDEE;CN=Ana:mailto:ana@example.com\n");
    const QString body =
        event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
              QStringLiteral("SUMMARY:Con Ana\n") + people)
        + event(QStringLiteral("b"), QStringLiteral("20250310T120000Z"), QStringLiteral("20250310T130000Z"),
                QStringLiteral("SUMMARY:Rechazada\nATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\n"));
    const QByteArray named = calendar(QStringLiteral("X-WR-CALNAME:me@example.com\n") + body);
    const QDateTime from = utc("2025-03-10T00:00:00Z");
    const QDateTime to = utc("2025-03-11T00:00:00Z");

    // The user is passed empty, so the address has to come from the calendar's name.
    auto events = IcsCalendarSource::eventsIn({named}, from, to, QString());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].invitees, (Invitees{person("Ana", "ana@example.com")}));

    // A calendar named otherwise knows no user: both events, both people.
    events = IcsCalendarSource::eventsIn({calendar(QStringLiteral("X-WR-CALNAME:Trabajo\n") + body)}, from, to, QString());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].invitees.size(), 2u);

    // The setting wins over the calendar's name.
    events = IcsCalendarSource::eventsIn({named}, from, to, QStringLiteral("ana@example.com"));
    // Ana is the user now: she leaves the invitees of "a", and "b" stays because the refusal in it
    // is not hers.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].invitees, (Invitees{person("Yo", "me@example.com")}));

    // Through the source: the account's address when the setting is empty.
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const QString folder = dir.filePath(QStringLiteral("calendars"));
    ASSERT_TRUE(QDir().mkpath(folder));
    settings.setString(QString::fromLatin1(IcsCalendarSource::folderKey), folder);
    QFile file(folder + QStringLiteral("/work.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This text has no X-WR-CALNAME, so the account function below is the one place left to learn
    // the address from.
    file.write(calendar(body));
    file.close();
    // The capitals check that the account's address is compared without regard to case.
    IcsCalendarSource source(settings, nullptr, [] { return QStringLiteral("ME@example.com"); });
    events = source.events(from, to).result();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].invitees, (Invitees{person("Ana", "ana@example.com")}));
    // Set while the source is already in use: the next query has to follow it, so the address is
    // looked up for queries and not once at construction.
    settings.setString(QString::fromLatin1(IcsCalendarSource::userEmailKey), QStringLiteral("ana@example.com"));
    EXPECT_EQ(source.events(from, to).result().size(), 2u);
}

TEST(IcsCalendarSource, AFileThatCannotBeParsedIsLoggedOnceByName)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const QString folder = dir.filePath(QStringLiteral("calendars"));
    ASSERT_TRUE(QDir().mkpath(folder));
    settings.setString(QString::fromLatin1(IcsCalendarSource::folderKey), folder);
    QFile bad(folder + QStringLiteral("/roto.ics"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Text without any calendar structure. It must cost neither the good file beside it nor the
    // later queries.
    bad.write("this is no calendar at all");
    bad.close();
    QFile good(folder + QStringLiteral("/bien.ics"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(calendar(event(QStringLiteral("a"), QStringLiteral("20250310T100000Z"),
                              QStringLiteral("20250310T110000Z"), QStringLiteral("SUMMARY:Bien\n"))));
    good.close();

    IcsCalendarSource source(settings);
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // One source is asked three times with the bad file unchanged. The good event comes each time,
    // while the message about the bad file may appear just once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(source.events(utc("2025-03-01T00:00:00Z"), utc("2025-04-01T00:00:00Z")).result().size(), 1u);
    qInstallMessageHandler(previous);
    // Filtered by the file's name, so that an unrelated message would not upset the count.
    const QStringList mentions = g_logLines.filter(QStringLiteral("roto.ics"));
    ASSERT_EQ(mentions.size(), 1) << g_logLines.join(u'\n').toStdString();
    EXPECT_TRUE(mentions[0].startsWith(QStringLiteral("Kavu: ")));
}

// An event that ends on the last day of 9999 west of UTC ends in year 10000:
// a meeting paired with it could not be read back, so it is left out.
TEST(IcsCalendarSource, EventsPastTheStorableRangeAreLeftOut)
{
    // 23:59 at five hours west is 04:59 UTC on 1 January 10000. The start, 15:00 there, is 20:00
    // UTC and lies inside the asked window, so the end alone is what rules the event out.
    const QString body =
        QStringLiteral("BEGIN:VTIMEZONE\nTZID:Fixed-5\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                       "TZOFFSETFROM:-0500\nTZOFFSETTO:-0500\nEND:STANDARD\nEND:VTIMEZONE\n")
        + QStringLiteral("BEGIN:VEVENT\nUID:far\nDTSTAMP:20250101T000000Z\nDTSTART;TZID=Fixed-5:99991231T150000\n"
                         "DTEND;TZID=Fixed-5:99991231T235900\nSUMMARY:Lejos\nEND:VEVENT\n")
        + event(QStringLiteral("near"), QStringLiteral("99991231T100000Z"), QStringLiteral("99991231T110000Z"),
                QStringLiteral("SUMMARY:Cerca\n"));
    const auto events = read(body, "9999-12-31T00:00:00Z", "9999-12-31T23:59:59Z");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, u"Cerca");
}

namespace {

// Calendars that once stalled a read for seconds to minutes, each beside a
// plain meeting that must still be read.
struct SlowCalendar {
    const char* name;
    QByteArray text;
    // Each calendar brings its own window, because the one with the looping zone plays in the year
    // 9999.
    const char* from;
    const char* to;
    const char* leftOut; // an event that may not appear, or nullptr
};

// `day` is written like 20250310 and must lie inside the window of the calendar it is added to, or
// the check for the title "Normal" fails for the wrong reason.
QString plainMeeting(const char* day)
{
    return event(QStringLiteral("plain"), QString::fromLatin1(day) + QStringLiteral("T100000Z"),
                 QString::fromLatin1(day) + QStringLiteral("T110000Z"), QStringLiteral("SUMMARY:Normal\n"));
}

// Builds the texts anew at each call; two of the tests below use them, one file at a time and all
// in one folder.
std::vector<SlowCalendar> slowCalendars()
{
    // 30 February does not exist, so a search for the next occurrence finds no end by itself,
    // whatever the frequency.
    auto never = [](const char* freq) {
        return event(QStringLiteral("never"), QStringLiteral("20250301T000000Z"), QStringLiteral("20250301T000100Z"),
                     QStringLiteral("SUMMARY:Nunca\nRRULE:FREQ=%1;BYMONTH=2;BYMONTHDAY=30\n").arg(QString::fromLatin1(freq)));
    };
    // Three events of one second, repeated each second: over the window of a full day that is some
    // 86,400 occurrences apiece, about 259,000 together.
    const QString unknownZone = zonedRepeats({
        {"s1", "Nowhere/Unknown", "20000101T000000", "20000101T000001", "Segundo", "FREQ=SECONDLY"},
        {"s2", "Nowhere/Unknown", "20000101T000000", "20000101T000001", "Segundo", "FREQ=SECONDLY"},
        {"s3", "Nowhere/Unknown", "20000101T000000", "20000101T000001", "Segundo", "FREQ=SECONDLY"},
    });
    // One zone repeating the same rule 1,500 times.
    QString zone = QStringLiteral("BEGIN:VTIMEZONE\nTZID:Loop\n");
    // The blocks are identical, each a yearly rule from 1970 on. Expanding them all up to the year
    // of the event below would mean 1500 times about 8,000 years, some 12 million steps.
    for (int i = 0; i < 1500; ++i)
        zone += QStringLiteral("BEGIN:DAYLIGHT\nDTSTART:19700329T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\n"
                               "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nEND:DAYLIGHT\n");
    zone += QStringLiteral("END:VTIMEZONE\n");
    // The date close to the end of 9999 is what makes the zone's rules long to follow.
    const QString inZone = QStringLiteral("BEGIN:VEVENT\nUID:zoned\nDTSTAMP:20250101T000000Z\n"
                                          "DTSTART;TZID=Loop:99991230T120000\nDTEND;TZID=Loop:99991230T130000\n"
                                          "SUMMARY:En zona\nEND:VEVENT\n");
    // A single line of 6 MiB. The event is an ordinary one otherwise, so the length of its
    // description is the whole difficulty.
    const QString longLine = event(QStringLiteral("long"), QStringLiteral("20250310T120000Z"), QStringLiteral("20250310T130000Z"),
                                   QStringLiteral("SUMMARY:Larga\nDESCRIPTION:") + QString(6 * 1024 * 1024, u'x')
                                       + QStringLiteral("\n"));
    // The monthly rule asks for the 31st of April, June, September and November, months of 30
    // days, so it too has no occurrence. For the last two calendars nullptr leaves open whether
    // the difficult event is read.
    return {
        {"minutely-never", calendar(never("MINUTELY") + plainMeeting("20250310")), "2025-03-10T09:00:00Z",
         "2025-03-10T12:00:00Z", "never"},
        {"hourly-never", calendar(never("HOURLY") + plainMeeting("20250310")), "2025-03-10T09:00:00Z",
         "2025-03-10T12:00:00Z", "never"},
        {"secondly-never", calendar(never("SECONDLY") + plainMeeting("20250310")), "2025-03-10T09:00:00Z",
         "2025-03-10T12:00:00Z", "never"},
        {"monthly-never",
         calendar(event(QStringLiteral("never"), QStringLiteral("20250301T090000Z"), QStringLiteral("20250301T100000Z"),
                        QStringLiteral("SUMMARY:Nunca\nRRULE:FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=4,6,9,11\n"))
                  + plainMeeting("20250310")),
         "2025-03-10T09:00:00Z", "2025-03-10T12:00:00Z", "never"},
        {"secondly-unknown-zone", calendar(unknownZone + plainMeeting("20250310")), "2025-03-10T00:00:00Z",
         "2025-03-11T00:00:00Z", "s1"},
        // A count must be walked from the start: the next 29 February is three
        // years of seconds away.
        {"leap-day-count",
         calendar(event(QStringLiteral("leap"), QStringLiteral("20210301T000000Z"), QStringLiteral("20210301T000001Z"),
                        QStringLiteral("SUMMARY:Bisiesto\nRRULE:FREQ=SECONDLY;COUNT=5;BYMONTH=2;BYMONTHDAY=29\n"))
                  + plainMeeting("20250310")),
         "2025-03-10T09:00:00Z", "2025-03-10T12:00:00Z", "leap"},
        {"looping-zone", calendar(zone + inZone + plainMeeting("99991230")), "9999-12-29T00:00:00Z",
         "9999-12-31T00:00:00Z", nullptr},
        {"long-line", calendar(longLine + plainMeeting("20250310")), "2025-03-10T09:00:00Z", "2025-03-10T14:00:00Z",
         nullptr},
    };
}

// A read is bounded by its thread's processor time, so promptness is judged
// on that; the wall clock only catches a read that never ends, and a busy
// machine may stretch it many times. A sanitized build runs several times
// slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int slowdown = 5;
#else
constexpr int slowdown = 1;
#endif
// The wall clock limit is forty times the processor limit below, so a loaded machine does not fail
// a sound read. With a slowdown of 5 the two become 600 and 15 seconds.
constexpr int readWaitSeconds = 120 * slowdown;
constexpr double promptSeconds = 3.0 * slowdown;

// The reading thread's processor time and that of the processes it read in.
double threadSeconds()
{
    timespec t{};
    // This clock counts the calling thread alone, so both readings of a measurement must be taken
    // on the thread that does the work.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    rusage children{};
    // Covers children that have ended and been waited for, summed over the whole application since
    // its start. Just the difference between two calls says something about one read.
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9 + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// The value is made empty before the work runs and filled in afterwards, so T needs a default
// constructor.
template<typename T>
struct Timed {
    T value;
    double processorSeconds;
};

// Runs `work` on a thread of its own and waits for it up to `seconds`; a
// read that never ends fails the test instead of holding it.
template<typename T>
std::optional<Timed<T>> within(int seconds, std::function<T()> work)
{
    // The flag and the result are held by shared pointers which the thread copies: after a timeout
    // this function returns while the thread may still write to them. For the same reason `work`
    // should hold copies of what it uses, not references to the caller's variables.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<Timed<T>>();
    std::thread([done, result, work = std::move(work)] {
        // Taken inside the new thread, since the caller's own processor time is another clock.
        const double start = threadSeconds();
        result->value = work();
        result->processorSeconds = threadSeconds() - start;
        // Stored last: once the caller sees true, the value and the time are complete and visible
        // to it.
        done->store(true);
    }).detach();
    const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    while (!done->load() && !deadline.hasExpired())
        QThread::msleep(20);
    // Nothing is returned for a read that is still going; the detached thread is left to itself.
    if (!done->load())
        return std::nullopt;
    return *result;
}

} // namespace

// Each of these took seconds to minutes; now each reads within a few seconds
// of processor time.
TEST(IcsCalendarSource, CalendarsThatStalledTheReadAreReadPromptly)
{
    for (const SlowCalendar& c : slowCalendars()) {
        const QByteArray text = c.text;
        const QDateTime from = utc(c.from), to = utc(c.to);
        // The [=] copies the whole calendar entry although c is a reference, so a thread left
        // behind by a timeout does not depend on the list this loop walks.
        const auto timed = within<std::vector<CalendarEvent>>(readWaitSeconds, [=] {
            return IcsCalendarSource::eventsIn({IcsCalendarSource::IcsFile{QString::fromLatin1(c.name), text}}, from, to, me);
        });
        // An ASSERT, because the result is dereferenced right below; it also ends the test at the
        // first calendar that does not finish.
        ASSERT_TRUE(timed) << c.name << " still reading after " << readWaitSeconds << " s";
        // Judged for each calendar alone, so a slow one is named and cannot hide in a total.
        EXPECT_LT(timed->processorSeconds, promptSeconds) << c.name;
        const auto* events = &timed->value;
        EXPECT_TRUE(std::ranges::any_of(*events, [](const CalendarEvent& e) { return e.title == u"Normal"; })) << c.name;
        if (c.leftOut) {
            EXPECT_TRUE(std::ranges::none_of(*events, [&](const CalendarEvent& e) {
                return e.eventID == QString::fromLatin1(c.leftOut);
            })) << c.name;
        }
        // The bound is looser than the 2000 characters notes are cut to. It is there for the long
        // line: its megabytes must not come through as notes.
        for (const CalendarEvent& e : *events)
            EXPECT_LT(e.notes.value_or(QString()).size(), 4096) << c.name;
    }
}

// Rules of every frequency, in calendars other than the Gregorian one, with
// days counted from a month's end and positions in a set: libical spends
// minutes inside one of its calls on some (the last day of every Hebrew
// month). Each is read, or left out and logged, within its time, and the
// other meeting of its file stays.
TEST(IcsCalendarSource, EveryKindOfRuleIsReadWithinItsTime)
{
    QStringList rules;
    // Seven frequencies with three patterns each, and the four rules added below, make 25. Each
    // goes into a file and a read of its own, so the time limit applies to one rule at a time and
    // a failure names it.
    for (const char* freq : {"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"}) {
        const QString f = QString::fromLatin1(freq);
        rules << QStringLiteral("RSCALE=HEBREW;FREQ=%1;BYMONTHDAY=-1").arg(f)
              << QStringLiteral("RSCALE=CHINESE;FREQ=%1;BYMONTHDAY=-2;BYSETPOS=-1").arg(f)
              << QStringLiteral("FREQ=%1;BYMONTHDAY=-1,-3;BYDAY=MO,FR;BYSETPOS=2,-1").arg(f);
    }
    rules << QStringLiteral("RSCALE=ISLAMIC-CIVIL;FREQ=DAILY;BYMONTHDAY=-1")
          << QStringLiteral("RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5L;BYMONTHDAY=-1;SKIP=FORWARD")
          << QStringLiteral("RSCALE=HEBREW;FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30;BYSETPOS=-1")
          << QStringLiteral("RSCALE=GREGORIAN;FREQ=HOURLY;BYMONTHDAY=-1;BYSETPOS=-1");
    // as_const keeps the loop from detaching the list, which a range-based for over a non-const Qt
    // container may do.
    for (const QString& rule : std::as_const(rules)) {
        SCOPED_TRACE(rule.toStdString());
        const QByteArray text = calendar(
            event(QStringLiteral("rule"), QStringLiteral("20250101T090000Z"), QStringLiteral("20250101T100000Z"),
                  QStringLiteral("SUMMARY:Regla\nRRULE:%1\n").arg(rule))
            + plainMeeting("20250310"));
        // The text is captured by value, as the thread may outlast this turn of the loop.
        const auto timed = within<std::vector<CalendarEvent>>(readWaitSeconds, [text] {
            return IcsCalendarSource::eventsIn({IcsCalendarSource::IcsFile{QStringLiteral("rule.ics"), text}},
                                               utc("2025-03-10T09:00:00Z"), utc("2025-03-10T12:00:00Z"), me);
        });
        ASSERT_TRUE(timed) << "still reading after " << readWaitSeconds << " s";
        EXPECT_LT(timed->processorSeconds, promptSeconds);
        // Just the plain meeting is required. Whether the rule itself was read or left out is not
        // checked, since both are allowed.
        EXPECT_TRUE(std::ranges::any_of(timed->value, [](const CalendarEvent& e) { return e.title == u"Normal"; }));
    }
}

// The last day of every Hebrew month, daily: libical never returns from one
// call. The read is stopped when its time is spent; the event is logged and
// left out, and the file is read again without it.
TEST(IcsCalendarSource, ARuleThatHoldsLibicalIsStoppedLoggedAndLeftOut)
{
    const QByteArray text = calendar(
        event(QStringLiteral("hebrew"), QStringLiteral("20250101T090000Z"), QStringLiteral("20250101T100000Z"),
              QStringLiteral("SUMMARY:Hebreo\nRRULE:RSCALE=HEBREW;FREQ=DAILY;BYMONTHDAY=-1\n"))
        + plainMeeting("20250310"));
    // Cleared before the handler goes in, so the list compared at the end holds this read's
    // messages alone.
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const auto timed = within<std::vector<CalendarEvent>>(readWaitSeconds, [text] {
        return IcsCalendarSource::eventsIn({IcsCalendarSource::IcsFile{QStringLiteral("hebreo.ics"), text}},
                                           utc("2025-03-10T09:00:00Z"), utc("2025-03-10T12:00:00Z"), me);
    });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(timed) << "still reading after " << readWaitSeconds << " s";
    // The figure includes child processes that have been waited for, so the stopped attempt and
    // the second one have to fit into the limit together.
    EXPECT_LT(timed->processorSeconds, promptSeconds);
    ASSERT_EQ(timed->value.size(), 1u);
    EXPECT_EQ(timed->value[0].title, u"Normal");
    // The whole list is compared: one message, naming the event and its file, and none that blames
    // the file as a whole.
    EXPECT_EQ(g_logLines, QStringList{QStringLiteral("Kavu: el evento hebrew de hebreo.ics no se pudo leer a tiempo; se deja fuera")});
}

// A file the size of a whole mailbox is not handed to libical; the others of
// the folder are read, and a query made while one read is going answers.
TEST(IcsCalendarSource, AQueryMadeDuringASlowReadAnswers)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const QString folder = dir.filePath(QStringLiteral("calendars"));
    ASSERT_TRUE(QDir().mkpath(folder));
    settings.setString(QString::fromLatin1(IcsCalendarSource::folderKey), folder);
    // Puts all the slow calendars into one folder, so a single query has to get through every one
    // of them.
    for (const SlowCalendar& c : slowCalendars()) {
        // The file is closed at the end of each turn, when the QFile goes out of scope, so its
        // text is on disk before the source is made.
        QFile file(folder + u'/' + QString::fromLatin1(c.name) + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
    }
    QFile huge(folder + QStringLiteral("/huge.ics"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The event is sound and lies inside both windows asked below; the 9 MiB of padding are the
    // one reason for it to be missing from the answers.
    huge.write(calendar(event(QStringLiteral("huge"), QStringLiteral("20250310T100000Z"), QStringLiteral("20250310T110000Z"),
                              QStringLiteral("SUMMARY:Enorme\n"))
                        + QStringLiteral("X-PAD:%1\n").arg(QString(9 * 1024 * 1024, u'p'))));
    huge.close();

    IcsCalendarSource source(settings);
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    QFuture<std::vector<CalendarEvent>> first = source.events(utc("2025-03-10T00:00:00Z"), utc("2025-03-11T00:00:00Z"));
    // Asked without waiting for the first query, over a narrower window that still holds the plain
    // meeting of 10 March.
    QFuture<std::vector<CalendarEvent>> meanwhile =
        source.events(utc("2025-03-10T09:00:00Z"), utc("2025-03-10T12:00:00Z"));
    // One deadline for both queries together, not one after the other.
    const QDeadlineTimer deadline{std::chrono::seconds(readWaitSeconds)};
    // This thread just sleeps and runs no event loop, so both futures have to be completed from
    // other threads. An answer that needed this thread's loop would run into the deadline.
    while (!(first.isFinished() && meanwhile.isFinished()) && !deadline.hasExpired())
        QThread::msleep(20);
    // Done before the assertions, which may leave the test early.
    qInstallMessageHandler(previous);
    // Checked before the first query, so that a second one held up behind it is reported as such.
    ASSERT_TRUE(meanwhile.isFinished()) << "the second query waited behind the first";
    ASSERT_TRUE(first.isFinished());
    // Both are finished, so result() does not block here.
    for (const auto& events : {first.result(), meanwhile.result()}) {
        EXPECT_TRUE(std::ranges::any_of(events, [](const CalendarEvent& e) { return e.title == u"Normal"; }));
        // "never" is the UID shared by the four calendars whose rule has no occurrence. The other
        // events that must be left out are checked where each file is read alone.
        EXPECT_TRUE(std::ranges::none_of(events, [](const CalendarEvent& e) {
            return e.eventID == u"never" || e.eventID == u"huge";
        }));
    }
    // At least one message is asked for and not an exact number, as two queries met the file.
    EXPECT_FALSE(g_logLines.filter(QStringLiteral("huge.ics")).isEmpty()) << g_logLines.join(u'\n').toStdString();
}
