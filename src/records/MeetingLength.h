#pragma once

#include "records/Meeting.h"

#include <QDateTime>

namespace kavu {

// Whole seconds from the meeting's start to its end (to `now` while it has
// none), both taken as its file keeps them, so the same meeting reads the same
// length before and after a reload; never negative. Every screen that writes
// a meeting's length takes it from here.
qint64 lengthInSeconds(const Meeting& meeting, const QDateTime& now);

// That length as `Meeting.timestamp` writes it ("00:22", "1:00:00").
QString lengthTimestamp(const Meeting& meeting, const QDateTime& now);

} // namespace kavu
