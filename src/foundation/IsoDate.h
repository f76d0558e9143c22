#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kavu {

// Whether the written form can hold the date: UTC years 1 to 9999, the
// four digits the reader accepts. Dates from outside (calendars, imported
// files) are checked with this where they enter.
bool isStorableDate(const QDateTime& date);

// The one written form: UTC, whole seconds, "yyyy-MM-ddTHH:mm:ssZ". A date
// outside the storable range is written as the nearest end of it, so what is
// written can always be read back.
QString formatIsoDate(const QDateTime& date);

// Reads the written form and the other ISO-8601 internet forms (fractions of
// a second, numeric offsets). Anything else, or a date outside the storable
// range once in UTC, gives nothing.
std::optional<QDateTime> parseIsoDate(const QString& text);

// Drops the fraction of a second, as a write and read back would.
QDateTime wholeSeconds(const QDateTime& date);

} // namespace kavu
