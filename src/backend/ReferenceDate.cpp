/*
 * Converts between QDateTime and seconds counted from 2001, by way of Unix milliseconds.
 */
#include "ReferenceDate.h"

#include <QTimeZone>

#include <cmath>

namespace kavu {

namespace {
constexpr qint64 kReferenceEpochMs = 978307200000LL; // 2001-01-01T00:00:00Z
}

double toReferenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, since truncating an inexact product could lose one.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + qint64(std::llround(seconds * 1000.0)), QTimeZone::UTC);
}

} // namespace kavu
