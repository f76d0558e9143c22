#pragma once

#include "insights/MeetingSearch.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace kavu::test {

// Dates in these tests are read in a zone with daylight saving; set before
// any date is made.
inline const bool madridTime = [] {
    qputenv("TZ", "Europe/Madrid");
    tzset();
    return true;
}();

inline QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::LocalTime);
}

inline MeetingSearch::Document document(const QString& id, const QDateTime& date, const QString& minutes,
                                        std::vector<QString> windowTexts = {})
{
    MeetingSearch::Document d;
    d.meetingID = id;
    d.title = id;
    d.date = date;
    d.minutes = minutes;
    double start = 0;
    for (QString& text : windowTexts) {
        d.windows.push_back({start, std::move(text)});
        start += 60;
    }
    return d;
}

} // namespace kavu::test
