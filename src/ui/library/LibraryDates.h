#pragma once

#include "records/Meeting.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

namespace kavu {

// The library's dates: weeks from Monday whatever the locale, and the texts
// of day headings and rows in the interface language, with the order and
// punctuation that ICU picks for the locale. Local time throughout.
namespace LibraryDates {

// The Monday of the week holding `date`, in local time.
QDate weekMonday(const QDateTime& date);
// Midnight of that Monday, in local time.
QDateTime weekStart(const QDateTime& date);
// The same from a Monday already found.
QDateTime weekStartOf(const QDate& monday);

// `date` formatted with the fields of an ICU skeleton ("EEEEdMMMM", "jm"…).
QString format(const QDateTime& date, const QLocale& locale, const QString& skeleton);

// The heading of a day: "Hoy · …", "Ayer · …" or the date with its first
// letter in capitals; the year only outside the current one.
QString dayTitle(const QDate& day, const QDateTime& now, const QLocale& locale);

// A row's day outside today's section: "Ayer", else weekday and day.
QString rowDay(const QDateTime& date, const QDateTime& now, const QLocale& locale);

// The short time of day.
QString shortTime(const QDateTime& date, const QLocale& locale);

} // namespace LibraryDates

// One day of the week list.
struct MeetingDay {
    QDate day;
    std::vector<Meeting> meetings; // latest start first

    // Days newest first; within a day, later starts first; both stable.
    static std::vector<MeetingDay> group(const std::vector<Meeting>& meetings);
};

} // namespace kavu
