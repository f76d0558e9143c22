#pragma once

#include "CalendarSource.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

namespace kavu {

class Settings;

// The one entry to the user's calendars: the "calendarEnabled" switch, access,
// and the events around a meeting, the candidates for a meeting that starts
// now, and the events of the coming hours. Main thread only.
class CalendarService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
public:
    static constexpr auto enabledKey = "calendarEnabled";

    // With the .ics source over the calendar folder.
    explicit CalendarService(Settings& settings, QObject* parent = nullptr);
    CalendarService(Settings& settings, std::vector<std::unique_ptr<CalendarSource>> sources, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // Every write is published and stored, also an unchanged value.
    void setEnabled(bool enabled);

    bool isAuthorized() const;
    const std::vector<std::unique_ptr<CalendarSource>>& sources() const { return m_sources; }

    // Asks every source; true when any granted access. Observers hear of it.
    QCoro::Task<bool> requestAccess();

    // From t − 30 min to end + 15 min, nearest start to t first.
    QCoro::Task<std::vector<CalendarEvent>> events(QDateTime around, QDateTime end);
    // The events that may be the meeting starting at t, best first.
    QCoro::Task<std::vector<CalendarEvent>> candidates(QDateTime at);
    // The events starting within the coming hours, by start.
    QCoro::Task<std::vector<CalendarEvent>> upcoming(QDateTime from, double hours);

    // A candidate's score: a video link counts 2, invitees 1, less the hours away.
    static double score(const CalendarEvent& event, const QDateTime& at);

signals:
    void isEnabledChanged(bool enabled);
    // Access may have changed: re-read isAuthorized.
    void changed();
    // A source's events changed.
    void eventsChanged();

private:
    QCoro::Task<std::vector<CalendarEvent>> collect(QDateTime from, QDateTime to);

    Settings& m_settings;
    bool m_isEnabled = false;
    std::vector<std::unique_ptr<CalendarSource>> m_sources;
};

} // namespace kavu
