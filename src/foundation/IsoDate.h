#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kavu {

// The one written form: UTC, whole seconds, "yyyy-MM-ddTHH:mm:ssZ".
QString formatIsoDate(const QDateTime& date);

// Reads the written form and the other ISO-8601 internet forms (fractions of
// a second, numeric offsets). Anything else gives nothing.
std::optional<QDateTime> parseIsoDate(const QString& text);

// Drops the fraction of a second, as a write and read back would.
QDateTime wholeSeconds(const QDateTime& date);

} // namespace kavu
