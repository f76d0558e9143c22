/*
 * Checks that dates written by formatIsoDate are UTC in whole seconds, and that parseIsoDate reads
 * them back along with forms that carry a fraction or an offset. Other forms are refused, and so
 * are dates outside UTC years 1 to 9999. The writer does not refuse such dates but writes the
 * nearest end of the range, which isStorableDate tells beforehand.
 */
#include "foundation/IsoDate.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace kavu;

TEST(IsoDate, WritesUtcWholeSecondsWithZ)
{
    // 10:42:07.950 one hour ahead of UTC is 09:42:07.950 UTC; the fraction is cut, as rounding
    // would give 08.
    const QDateTime withMillis = QDateTime(QDate(2026, 3, 4), QTime(10, 42, 7, 950), QTimeZone::fromSecondsAheadOfUtc(3600));
    EXPECT_EQ(formatIsoDate(withMillis), "2026-03-04T09:42:07Z");
}

TEST(IsoDate, ReadsWrittenAndOtherInternetForms)
{
    struct Case { const char* text; qint64 msecs; };
    const qint64 base = QDateTime(QDate(2026, 3, 4), QTime(9, 42, 7), QTimeZone::UTC).toMSecsSinceEpoch();
    // A fraction is read as a decimal, so .5 is 500 ms. Offsets are taken off: 11:42:07 less 2:00
    // and 04:12:07 plus 5:30 are both 09:42:07 UTC.
    const Case cases[] = {
        {"2026-03-04T09:42:07Z", base},
        {"2026-03-04T09:42:07.250Z", base + 250},
        {"2026-03-04T09:42:07.5Z", base + 500},
        {"2026-03-04T11:42:07+02:00", base},
        {"2026-03-04T04:12:07-05:30", base},
    };
    for (const auto& c : cases) {
        const auto date = parseIsoDate(QString::fromLatin1(c.text));
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(date->toMSecsSinceEpoch(), c.msecs) << c.text;
    }
}

TEST(IsoDate, RefusesOtherForms)
{
    // In turn: no time, a space for the T, no zone, a day February lacks, hour 24, and two texts
    // that are no date.
    for (const char* text : {"2026-03-04", "2026-03-04 09:42:07Z", "2026-03-04T09:42:07", "2026-02-30T00:00:00Z",
                             "2026-03-04T24:00:00Z", "yesterday", ""}) {
        EXPECT_FALSE(parseIsoDate(QString::fromLatin1(text)).has_value()) << text;
    }
}

TEST(IsoDate, RoundTripLosesOnlyTheFraction)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'767'000'123'456, QTimeZone::UTC);
    const auto back = parseIsoDate(formatIsoDate(date));
    ASSERT_TRUE(back);
    // wholeSeconds must cut as the writer does: the 456 ms go and the second stays.
    EXPECT_EQ(*back, wholeSeconds(date));
    EXPECT_EQ(back->toMSecsSinceEpoch(), 1'767'000'123'000);
}

// Writer and reader agree on UTC years 1 to 9999: whatever is written reads
// back, and an offset that carries a date past the range is refused.
TEST(IsoDate, WriterAndReaderAgreeOnOneRange)
{
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::UTC);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), QTimeZone::UTC);
    struct Case {
        const char* label;
        QDateTime date;
        QDateTime readBack;
        bool storable;
    } cases[] = {
        {"last second", last, last, true},
        {"first second", first, first, true},
        {"year 10000", QDateTime(QDate(10000, 1, 1), QTime(4, 59), QTimeZone::UTC), last, false},
        {"end of 9999 west of UTC", QDateTime(QDate(9999, 12, 31), QTime(23, 0), QTimeZone::fromSecondsAheadOfUtc(-5 * 3600)),
         last, false},
        {"before year 1", first.addSecs(-1), first, false},
    };
    for (const Case& c : cases) {
        // The range is judged in UTC: 23:00 on the last day of 9999, five hours west, is already
        // 04:00 in year 10000.
        EXPECT_EQ(isStorableDate(c.date), c.storable) << c.label;
        const QString written = formatIsoDate(c.date);
        const auto back = parseIsoDate(written);
        ASSERT_TRUE(back) << c.label << " " << written.toStdString();
        EXPECT_EQ(*back, c.readBack) << c.label;
    }
    EXPECT_FALSE(parseIsoDate(QStringLiteral("9999-12-31T23:00:00-05:00")));
    // 00:30 one hour east is 23:30 UTC on the day before year 1 begins.
    EXPECT_FALSE(parseIsoDate(QStringLiteral("0001-01-01T00:30:00+01:00")));
    // The same clock time five hours east is 18:00 UTC, still inside the range.
    EXPECT_TRUE(parseIsoDate(QStringLiteral("9999-12-31T23:00:00+05:00")));
}
