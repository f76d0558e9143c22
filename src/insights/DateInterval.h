#pragma once

#include <QDateTime>

namespace kavu {

// A span of time from `start` to `end`; both ends belong to it.
struct DateInterval {
    QDateTime start;
    QDateTime end;

    bool contains(const QDateTime& date) const { return start <= date && date <= end; }
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

} // namespace kavu
