#pragma once

#include <QDateTime>

namespace kavu {

// Seconds since 2001-01-01 00:00:00 UTC, the form the session and the
// telemetry queue store their times in.
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

} // namespace kavu
