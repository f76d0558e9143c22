/*
 * Checks whose invitation a calendar entry is taken to be, which decides both the events that are
 * kept and the people listed on them. Each row writes one .ics file, stores the settings, builds a
 * fresh model with its own calendar source and reads a day of upcoming events. The file and
 * settings must be in place before the model is built, because the rows reuse the same folder and
 * keys.
 */
#include "ModelTestSupport.h"

#include "calendar/IcsCalendarSource.h"

#include <QCoroTask>
#include <QFile>

namespace kavu::test {
namespace {

using namespace Qt::StringLiterals;

// The header goes before the first event and must end with a newline of its own. Inputs use bare
// newlines, which are turned into CRLF here in one go; text that already had CRLF would get a
// doubled carriage return.
QByteArray calendarFile(const QString& header, const QString& body)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//kavu//tests//EN\n") + header + body
                   + QStringLiteral("END:VCALENDAR\n");
    return text.replace(u'\n', QStringLiteral("\r\n")).toUtf8();
}

// Two meetings: one the user accepted with Ana, one the user declined.
const QString kEvents = QStringLiteral(
    "BEGIN:VEVENT\nUID:a\nDTSTAMP:20250101T000000Z\nDTSTART:20260302T100000Z\nDTEND:20260302T110000Z\n"
    "SUMMARY:Con Ana\nATTENDEE;CN=Yo;PARTSTAT=ACCEPTED:mailto:me@example.com\n"
    "ATTENDEE;CN=Ana:mailto:ana@example.com\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:b\nDTSTAMP:20250101T000000Z\nDTSTART:20260302T120000Z\nDTEND:20260302T130000Z\n"
    "SUMMARY:Rechazada\nATTENDEE;CN=Yo;PARTSTAT=DECLINED:mailto:me@example.com\nEND:VEVENT\n");

class AppModelCalendarUserTest : public ModelFixture {};

// The model's own calendar: the setting, else the signed-in account's
// address, else the address the calendar is named after stands for the user.
TEST_F(AppModelCalendarUserTest, TheUserIsTheSettingElseTheAccountElseTheCalendarsName)
{
    struct Row {
        const char* name;
        QString setting;
        QString account;
        QString calendarName;
        std::vector<QString> titles;   // the kept events
        std::vector<QString> invitees; // of the first one, by name
    };
    const QString me = QStringLiteral("me@example.com");
    const QString work = QStringLiteral("Trabajo");
    const std::vector<Row> table = {
        {"nothing names the user", {}, {}, work, {u"Con Ana"_s, u"Rechazada"_s}, {u"Yo"_s, u"Ana"_s}},
        {"the signed-in account", {}, me, work, {u"Con Ana"_s}, {u"Ana"_s}},
        {"the account, in other case", {}, u"  ME@Example.COM "_s, work, {u"Con Ana"_s}, {u"Ana"_s}},
        {"the calendar's own address", {}, {}, me, {u"Con Ana"_s}, {u"Ana"_s}},
        {"the setting over the account", u"ana@example.com"_s, me, me, {u"Con Ana"_s, u"Rechazada"_s}, {u"Yo"_s}},
        {"the account over the calendar's name", {}, u"ana@example.com"_s, me, {u"Con Ana"_s, u"Rechazada"_s},
         {u"Yo"_s}},
    };
    const QString folder = dir.filePath(QStringLiteral("calendars"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Truncating lets the rows share one file name, so the folder never holds the events of
        // two rows at once.
        QFile file(folder + QStringLiteral("/work.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(calendarFile(QStringLiteral("X-WR-CALNAME:") + row.calendarName + u'\n', kEvents));
        // Closing writes the buffered text to disk before the model reads the file.
        file.close();
        settings->setString(QString::fromLatin1(IcsCalendarSource::folderKey), folder);
        settings->setBool(QString::fromLatin1(CalendarService::enabledKey), true);
        settings->setString(QString::fromLatin1(IcsCalendarSource::userEmailKey), row.setting);

        auto env = environment();
        env.calendarSources.reset(); // the model's own .ics source
        env.accountEmail = [account = row.account] { return account; };
        AppModel model(std::move(env));
        ASSERT_TRUE(model.calendar().isAuthorized());
        // The 24 hours from midnight UTC cover both events, at 10:00 and 12:00, so a missing title
        // means it was filtered out and not out of range.
        const auto events = QCoro::waitFor(model.calendar().upcoming(
            QDateTime(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::UTC), 24));
        std::vector<QString> titles;
        for (const auto& event : events)
            titles.push_back(event.title);
        EXPECT_EQ(titles, row.titles);
        // A fatal check, because front() on an empty list is undefined.
        ASSERT_FALSE(events.empty());
        std::vector<QString> invitees;
        for (const auto& invitee : events.front().invitees)
            invitees.push_back(invitee.name);
        EXPECT_EQ(invitees, row.invitees);
    }
}

} // namespace
} // namespace kavu::test
