/*
 * Turns calendar events and their invitees into JSON and back, and builds the text key that tells
 * occurrences apart. Reading is written once as templates over the JSON value type, and the public
 * overloads for Qt and simdjson values only instantiate them, so both kinds of input obey the same
 * rules. Each template reads its fields without stopping, and the reader object holds any error
 * until one check just before the record is returned.
 */
#include "CalendarEvent.h"

#include "foundation/IsoDate.h"

#include <QJsonArray>

#include <charconv>

namespace kavu {

QString CalendarEvent::id() const
{
    // A double in its shortest round-trip form, with ".0" for whole seconds.
    const double seconds = static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    // Fixed notation rules out an exponent, so 1700000000500 ms gives "1700000000.5". 64 bytes are
    // ample for any 64-bit count of milliseconds, so the conversion cannot run out of room.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString number = QString::fromLatin1(buffer, written.ptr - buffer);
    // 1700000000000 ms prints as "1700000000" and becomes "1700000000.0", which keeps one shape
    // for all ids.
    if (!number.contains(u'.'))
        number += QStringLiteral(".0");
    return source + u':' + eventID + u':' + number;
}

QJsonObject CalendarEvent::toJson(const Invitee& invitee)
{
    QJsonObject o{{QStringLiteral("name"), invitee.name}};
    // Without an address the key is left out, not written as null.
    if (invitee.email)
        o.insert(QStringLiteral("email"), *invitee.email);
    return o;
}

template <class Value>
static JsonResult<CalendarEvent::Invitee> readInvitee(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("invitee: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("invitee"));
    CalendarEvent::Invitee invitee;
    invitee.name = r.requiredString(QStringLiteral("name"));
    invitee.email = r.optionalString(QStringLiteral("email"));
    // The reads above return plain values even when they fail, so this check must come before
    // `invitee` is handed out.
    if (!r.ok())
        return std::unexpected(*r.error());
    return invitee;
}

JsonResult<CalendarEvent::Invitee> CalendarEvent::inviteeFromJson(const QJsonValue& value)
{
    return readInvitee(value);
}

JsonResult<CalendarEvent::Invitee> CalendarEvent::inviteeFromJson(const SimdJsonValue& value)
{
    return readInvitee(value);
}

QJsonObject CalendarEvent::toJson() const
{
    QJsonArray inviteeArray;
    for (const Invitee& invitee : invitees)
        inviteeArray.append(toJson(invitee));
    QJsonObject o{
        {QStringLiteral("source"), source},
        {QStringLiteral("eventID"), eventID},
        {QStringLiteral("title"), title},
        {QStringLiteral("start"), formatIsoDate(start)},
        {QStringLiteral("end"), formatIsoDate(end)},
        {QStringLiteral("invitees"), inviteeArray},
        {QStringLiteral("hasVideoLink"), hasVideoLink},
    };
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    if (videoHost)
        o.insert(QStringLiteral("videoHost"), *videoHost);
    return o;
}

template <class Value>
static JsonResult<CalendarEvent> readCalendarEvent(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("calendar event: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("calendar event"));
    CalendarEvent e;
    e.source = r.requiredString(QStringLiteral("source"));
    e.eventID = r.requiredString(QStringLiteral("eventID"));
    e.title = r.requiredString(QStringLiteral("title"));
    e.start = r.requiredDate(QStringLiteral("start"));
    e.end = r.requiredDate(QStringLiteral("end"));
    // Passing the template for the same Value keeps the nested objects on the parser type of the
    // outer one.
    e.invitees = r.template requiredList<CalendarEvent::Invitee>(QStringLiteral("invitees"), readInvitee<Value>);
    e.notes = r.optionalString(QStringLiteral("notes"));
    e.hasVideoLink = r.requiredBool(QStringLiteral("hasVideoLink"));
    e.videoHost = r.optionalString(QStringLiteral("videoHost"));
    // One check covers all nine fields; a new field must be read above it.
    if (!r.ok())
        return std::unexpected(*r.error());
    return e;
}

JsonResult<CalendarEvent> CalendarEvent::fromJson(const QJsonValue& value)
{
    return readCalendarEvent(value);
}

JsonResult<CalendarEvent> CalendarEvent::fromJson(const SimdJsonValue& value)
{
    return readCalendarEvent(value);
}

} // namespace kavu
