/*
 * Turns meeting times into the library's local dates, date texts and day groups. The texts for
 * headings, row days and times go through format(), which asks ICU for the locale's best pattern
 * for a skeleton and keeps the finished formatter per thread. Week boundaries start from
 * weekMonday(), so a change there moves the week list and its earlier-week step together.
 * MeetingDay::group() buckets meetings by the same local calendar day that the headings show.
 */
#include "ui/library/LibraryDates.h"

#include "foundation/AppLanguage.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

namespace kavu {

namespace {

QString fromIcu(const icu::UnicodeString& text)
{
    // The buffer need not end in a null, so the length is passed too; the QString takes its own
    // copy.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

} // namespace

QDate LibraryDates::weekMonday(const QDateTime& date)
{
    const QDate local = date.toLocalTime().date();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Thursday (4) goes back 3 days, a
    // Sunday 6.
    return local.addDays(1 - local.dayOfWeek());
}

QDateTime LibraryDates::weekStart(const QDateTime& date)
{
    return weekStartOf(weekMonday(date));
}

QDateTime LibraryDates::weekStartOf(const QDate& monday)
{
    return QDateTime(monday, QTime(0, 0));
}

QString LibraryDates::format(const QDateTime& date, const QLocale& locale, const QString& skeleton)
{
    // Making a pattern generator and a formatter costs far more than
    // formatting; the sidebar formats dozens of dates per redraw, so each
    // locale and skeleton keeps its formatter, one set per thread: ICU's
    // formatters are not to be shared between threads.
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    const QString key = locale.name() + u'|' + skeleton;
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale.name().toUtf8().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        icu::UnicodeString pattern = toIcu(skeleton);
        if (U_SUCCESS(status) && generator) {
            const icu::UnicodeString best = generator->getBestPattern(pattern, status);
            if (U_SUCCESS(status) && !best.isEmpty())
                pattern = best;
        }
        // ICU calls do nothing once the status holds a failure, so a failed generator would also
        // stop the formatter. With the status reset, the raw skeleton serves as the pattern.
        status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status))
            formatter.reset();
        // A failed formatter is stored as null, so later calls take the Qt fallback without trying
        // again.
        found = formatters.emplace(key, std::move(formatter)).first;
    }
    if (!found->second)
        return locale.toString(date.toLocalTime(), QLocale::LongFormat);
    // ICU's default zone is the process's, as Qt's local time is.
    icu::UnicodeString out;
    found->second->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString LibraryDates::dayTitle(const QDate& day, const QDateTime& now, const QLocale& locale)
{
    const QDate today = now.toLocalTime().date();
    const QString skeleton = day.year() == today.year() ? QStringLiteral("EEEEdMMMM") : QStringLiteral("EEEEdMMMMy");
    // Noon keeps the moment well inside the day, away from clock changes around midnight.
    const QString date = format(QDateTime(day, QTime(12, 0)), locale, skeleton);
    if (day == today)
        return tr("Hoy · %1").arg(date);
    if (day == today.addDays(-1))
        return tr("Ayer · %1").arg(date);
    return date.isEmpty() ? date : date.left(1).toUpper() + date.mid(1);
}

QString LibraryDates::rowDay(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    if (date.toLocalTime().date() == now.toLocalTime().date().addDays(-1))
        return tr("Ayer");
    return format(date, locale, QStringLiteral("EEEd"));
}

QString LibraryDates::shortTime(const QDateTime& date, const QLocale& locale)
{
    return format(date, locale, QStringLiteral("jm"));
}

std::vector<MeetingDay> MeetingDay::group(const std::vector<Meeting>& meetings)
{
    std::map<QDate, std::vector<Meeting>, std::greater<>> buckets;
    for (const Meeting& meeting : meetings)
        buckets[meeting.startedAt.toLocalTime().date()].push_back(meeting);
    std::vector<MeetingDay> days;
    days.reserve(buckets.size());
    for (auto& [day, list] : buckets) {
        // Equal start times keep the order of the input list; the map's descending keys already
        // put the newest day first.
        std::stable_sort(list.begin(), list.end(),
                         [](const Meeting& a, const Meeting& b) { return a.startedAt > b.startedAt; });
        days.push_back({day, std::move(list)});
    }
    return days;
}

} // namespace kavu
