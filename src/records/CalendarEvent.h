/*
 * Declares the value type for one calendar occurrence with its invitees, and its conversions to
 * and from JSON. Reading comes in pairs of overloads, one for Qt's values and one for simdjson's,
 * and gives either a whole record or an error.
 */
#pragma once

#include "foundation/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace kavu {

// One occurrence of a calendar event, as stored inside a meeting.
struct CalendarEvent {
    struct Invitee {
        QString name;
        // Unset means that no address is known, and the key is then missing from the JSON.
        std::optional<QString> email;

        friend bool operator==(const Invitee&, const Invitee&) = default;
    };

    QString source;
    QString eventID;
    QString title;
    QDateTime start;
    QDateTime end;
    std::vector<Invitee> invitees;
    std::optional<QString> notes;
    bool hasVideoLink = false;
    std::optional<QString> videoHost;

    // Compares all fields, the order of the invitees included, so two events with the same id()
    // can still be unequal.
    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;

    // source:eventID:start-seconds; occurrences of one repeating event differ.
    QString id() const;

    QJsonObject toJson() const;
    static JsonResult<CalendarEvent> fromJson(const QJsonValue& value);
    static JsonResult<CalendarEvent> fromJson(const SimdJsonValue& value);
    static QJsonObject toJson(const Invitee& invitee);
    static JsonResult<Invitee> inviteeFromJson(const QJsonValue& value);
    static JsonResult<Invitee> inviteeFromJson(const SimdJsonValue& value);
};

} // namespace kavu
