/*
 * Converts between QDateTime and RFC 3339 text, with both directions bound to one UTC range.
 * Writing clamps to that range and reading refuses what lies outside it, so the two share one pair
 * of end points. Reading keeps fractions to the millisecond, while writing drops them.
 */
#include "IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace kavu {

namespace {

QDateTime earliestStorable()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::UTC);
}

QDateTime latestStorable()
{
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::UTC);
}

} // namespace

bool isStorableDate(const QDateTime& date)
{
    return date.isValid() && date >= earliestStorable() && date <= latestStorable();
}

QString formatIsoDate(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    // An invalid date skips the clamp, having no place in the order, and comes out as an empty
    // string.
    if (utc.isValid())
        utc = std::clamp(utc, earliestStorable(), latestStorable());
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    // RFC 3339 date-time: the form we write plus fractions and offsets.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // The pattern fixes only digit counts, so 2023-02-30 or hour 24 is refused here, as is a leap
    // second written as 60.
    if (!day.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    int millis = 0;
    // Padding on the right keeps the place value: ".5" gives 500, and ".123987" is cut to 123.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        millis = static_cast<int>(fraction.mid(1).left(3).leftJustified(3, u'0').toInt());

    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != u"Z" && zone != u"z") {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-05:30" gives -19800 seconds, so 10:00 at that offset is returned as 15:30 UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }

    const QDateTime local(day, QTime(hour, minute, second, millis), QTimeZone::fromSecondsAheadOfUtc(offsetSeconds));
    if (!local.isValid() || !isStorableDate(local))
        return std::nullopt;
    return local.toUTC();
}

QDateTime wholeSeconds(const QDateTime& date)
{
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), QTimeZone::UTC);
}

} // namespace kavu
