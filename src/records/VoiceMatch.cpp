/*
 * Writes a voice match to JSON and reads it back. Both fromJson() overloads share one template,
 * which collects the fields through the reader and then checks the profile's UUID. The similarity
 * is a float in memory but a double in JSON, so it is converted by way of its text on writing.
 */
#include "VoiceMatch.h"

#include "records/AddedTask.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace kavu {

namespace {

// The double whose shortest text is the float's own, so 0.82f is written 0.82.
double shortestDouble(float value)
{
    // Widening directly would give about 0.81999999285 for 0.82f. 32 characters hold any float's
    // shortest form. to_chars() adds no terminating zero, so the string is built from the end it
    // returns.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

} // namespace

QJsonObject VoiceMatch::toJson() const
{
    return QJsonObject{
        {QStringLiteral("profileID"), uuidText(profileID)},
        {QStringLiteral("name"), name},
        // Through the float's own shortest text, so 0.82f is written 0.82.
        {QStringLiteral("similarity"), shortestDouble(similarity)},
        {QStringLiteral("isAutomatic"), isAutomatic},
    };
}

template <class Value>
static JsonResult<VoiceMatch> readVoiceMatch(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("voice match: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("voice match"));
    VoiceMatch m;
    const QString idText = r.requiredString(QStringLiteral("profileID"));
    m.name = r.requiredString(QStringLiteral("name"));
    m.similarity = r.requiredFloat(QStringLiteral("similarity"));
    m.isAutomatic = r.requiredBool(QStringLiteral("isAutomatic"));
    // Only after a clean read, so that an earlier field error is not followed by a complaint about
    // the UUID text.
    if (r.ok()) {
        if (auto id = uuidFromText(idText))
            m.profileID = *id;
        else
            r.fail(QStringLiteral("profileID"), QStringLiteral("not a UUID: %1").arg(idText));
    }
    if (!r.ok())
        return std::unexpected(*r.error());
    return m;
}

JsonResult<VoiceMatch> VoiceMatch::fromJson(const QJsonValue& value)
{
    return readVoiceMatch(value);
}

JsonResult<VoiceMatch> VoiceMatch::fromJson(const SimdJsonValue& value)
{
    return readVoiceMatch(value);
}

} // namespace kavu
