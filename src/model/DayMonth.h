#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kavu {

// A date as day and abbreviated month name, in the order and words of
// `locale` ("Mar 3" in English, "3 mar" in Spanish), in local time.
QString dayMonth(const QDateTime& date, const QLocale& locale);

} // namespace kavu
