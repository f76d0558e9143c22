/*
 * Checks how MeetingSearch::dateRange turns Spanish and English phrases into a date interval,
 * given a fixed `now`. A table of queries covers days, weeks, months, years and their
 * combinations, and separate tests cover the locale, the clock change and the ends of an interval.
 * Times are built with test::local, so the expected bounds are local midnights unless a phrase
 * runs up to `now` or has no start.
 */
#include "SearchFixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kavu;
using test::local;

namespace {

// An `expected` of std::nullopt means the query must yield no range.
struct RangeCase {
    const char* query;
    QDateTime now;
    std::optional<DateInterval> expected;
};

std::optional<DateInterval> span(const QDateTime& start, const QDateTime& end)
{
    return DateInterval{start, end};
}

// The start expected for a range with only an end: "hasta marzo" runs from here to 1 April.
const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), QTimeZone::UTC);

TEST(DateRange, ExamplesWithAFixedNow)
{
    const QDateTime wednesday = local(2025, 6, 11, 15, 30); // Wednesday 11 June 2025
    const QDateTime february = local(2025, 2, 14, 10);
    const QDateTime march = local(2025, 3, 20, 10);
    const QDateTime june = local(2025, 6, 11, 10);
    // Each period ends at the midnight after its last day, so "hoy" on 11 June is 11 June 00:00 to
    // 12 June 00:00. A month without a year is the latest one that has begun: "en marzo" asked on
    // 14 February 2025 is March 2024, but on 20 March 2025 it is March 2025, whole. A bare "marzo"
    // or "2023" is no date, and neither is the English verb "may"; "en 2100" is accepted while "en
    // 1999" and "en 2101" are not. "entre enero y marzo" joins two periods, whereas "de enero a
    // marzo" yields January alone.
    const RangeCase cases[] = {
        {"¿Qué se habló ayer?", wednesday, span(local(2025, 6, 10), local(2025, 6, 11))},
        {"hoy", wednesday, span(local(2025, 6, 11), local(2025, 6, 12))},
        {"yesterday", local(2025, 3, 1, 1), span(local(2025, 2, 28), local(2025, 3, 1))},
        {"la semana pasada", wednesday, span(local(2025, 6, 2), local(2025, 6, 9))},
        {"this week", wednesday, span(local(2025, 6, 9), local(2025, 6, 16))},
        {"esta semana", wednesday, span(local(2025, 6, 9), local(2025, 6, 16))},
        {"last week", local(2025, 6, 9, 0), span(local(2025, 6, 2), local(2025, 6, 9))}, // a Monday
        {"this week", local(2025, 6, 15, 23), span(local(2025, 6, 9), local(2025, 6, 16))}, // a Sunday
        {"este mes", wednesday, span(local(2025, 6, 1), local(2025, 7, 1))},
        {"mes pasado", local(2025, 3, 31, 12), span(local(2025, 2, 1), local(2025, 3, 1))},
        {"last month", local(2025, 1, 15), span(local(2024, 12, 1), local(2025, 1, 1))},
        {"en marzo", february, span(local(2024, 3, 1), local(2024, 4, 1))},
        {"en marzo", march, span(local(2025, 3, 1), local(2025, 4, 1))},
        {"marzo", march, std::nullopt},
        {"I may be late", march, std::nullopt},
        {"in May", march, span(local(2024, 5, 1), local(2024, 6, 1))},
        {"marzo 2024", march, span(local(2024, 3, 1), local(2024, 4, 1))},
        {"marzo de 2024", march, span(local(2024, 3, 1), local(2024, 4, 1))},
        {"reunión de marzo del 2024", march, span(local(2024, 3, 1), local(2024, 4, 1))},
        {"el 15 de marzo", march, span(local(2025, 3, 1), local(2025, 4, 1))},
        {"en 2023", march, span(local(2023, 1, 1), local(2024, 1, 1))},
        {"2023", march, std::nullopt},
        {"en 1999", march, std::nullopt},
        {"en 2101", march, std::nullopt},
        {"en 2100", march, span(local(2100, 1, 1), local(2101, 1, 1))},
        {"desde marzo", june, span(local(2025, 3, 1), june)},
        {"desde marzo hasta hoy", june, span(local(2025, 3, 1), local(2025, 6, 12))},
        {"entre enero y marzo", june, span(local(2025, 1, 1), local(2025, 4, 1))},
        {"entre ayer y hoy", june, span(local(2025, 6, 10), local(2025, 6, 12))},
        {"entre marzo", june, span(local(2025, 3, 1), local(2025, 4, 1))},
        {"hasta marzo", june, span(distantPast, local(2025, 4, 1))},
        {"hasta hoy", june, std::nullopt},
        {"hasta este mes", june, std::nullopt},
        {"de enero a marzo", june, span(local(2025, 1, 1), local(2025, 2, 1))},
        {"desde la semana pasada", wednesday, span(local(2025, 6, 2), local(2025, 6, 9))},
        {"ayer y hoy", wednesday, span(local(2025, 6, 10), local(2025, 6, 11))},
        // A later start than end keeps the first period alone.
        {"desde hoy hasta ayer", wednesday, span(local(2025, 6, 11), local(2025, 6, 12))},
        // Since a period still to come: `now` is before its start.
        {"desde diciembre de 2025", june, span(local(2025, 12, 1), local(2026, 1, 1))},
        {"presupuesto", june, std::nullopt},
        {"", june, std::nullopt},
    };
    for (const RangeCase& c : cases) {
        const auto range = MeetingSearch::dateRange(QString::fromUtf8(c.query), c.now);
        // Presence is compared first and the bounds only when both sides have a range, so a
        // mismatch is reported without reading an empty optional.
        EXPECT_EQ(range.has_value(), c.expected.has_value()) << c.query;
        if (range && c.expected) {
            EXPECT_EQ(range->start, c.expected->start) << c.query << " start " << qPrintable(range->start.toString());
            EXPECT_EQ(range->end, c.expected->end) << c.query << " end " << qPrintable(range->end.toString());
        }
    }
}

TEST(DateRange, WeeksStartOnMondayWhateverTheLocale)
{
    // The default locale belongs to the whole process. It is put back before the assertions on the
    // result, so a failing one cannot leave the US locale to later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Shows that the locale really starts its week on Sunday; otherwise the test would prove
    // nothing.
    ASSERT_EQ(QLocale().firstDayOfWeek(), Qt::Sunday);
    const auto range = MeetingSearch::dateRange(QStringLiteral("la semana pasada"), local(2025, 6, 11, 9));
    QLocale::setDefault(saved);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, local(2025, 6, 2));
    EXPECT_EQ(range->end, local(2025, 6, 9));
}

TEST(DateRange, AWeekAcrossTheClockChange)
{
    // Madrid moved to summer time on Sunday 30 March 2025: that week is one
    // hour short, from midnight to midnight local time.
    const auto range = MeetingSearch::dateRange(QStringLiteral("last week"), local(2025, 4, 2, 9));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, local(2025, 3, 24));
    EXPECT_EQ(range->end, local(2025, 3, 31));
    // secsTo counts elapsed time: 604800 seconds for seven full days less the 3600 skipped makes
    // 601200. Adding a fixed number of seconds to the start would miss midnight by an hour.
    EXPECT_EQ(range->start.secsTo(range->end), 7 * 24 * 3600 - 3600);
    EXPECT_EQ(range->end.toLocalTime().time(), QTime(0, 0));

    // The day of the change is 23 hours long.
    const auto day = MeetingSearch::dateRange(QStringLiteral("ayer"), local(2025, 3, 31, 9));
    ASSERT_TRUE(day);
    // Here "ayer" is Sunday 30 March, so the distance is 82800 seconds and not 86400.
    EXPECT_EQ(day->start.secsTo(day->end), 23 * 3600);
}

TEST(DateRange, RangeContainsBothEnds)
{
    const auto range = MeetingSearch::dateRange(QStringLiteral("hoy"), local(2025, 6, 11, 9));
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->contains(local(2025, 6, 11)));
    // The closing midnight still counts as inside, so an instant at exactly 12 June 00:00 belongs
    // to the range of 11 June; one second later does not.
    EXPECT_TRUE(range->contains(local(2025, 6, 12)));
    EXPECT_FALSE(range->contains(local(2025, 6, 12).addSecs(1)));
    EXPECT_FALSE(range->contains(local(2025, 6, 11).addSecs(-1)));
}

} // namespace
