/*
 * Converts a typed to-do to JSON and back, and defines the one text form of its UUID. Both
 * fromJson() overloads run the same template, so the two JSON value types are held to identical
 * rules. Reading gives either a complete task or an error.
 */
#include "AddedTask.h"

#include "foundation/IsoDate.h"

namespace kavu {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // The length test refuses forms QUuid would also parse, such as the 38-character one in
    // braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString() reports bad text as the null UUID, so only the spelled-out zeros may give that
    // value.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

QJsonObject AddedTask::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("text"), text},
        {QStringLiteral("createdAt"), formatIsoDate(createdAt)},
    };
    // Without an owner the key is left out altogether.
    if (owner)
        o.insert(QStringLiteral("owner"), *owner);
    return o;
}

template <class Value>
static JsonResult<AddedTask> readAddedTask(const Value& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("added task: expected an object, found %1").arg(describeJson(value))});
    BasicJsonObjectReader<Value> r(value.toObject(), QStringLiteral("added task"));
    AddedTask t;
    const QString idText = r.requiredString(QStringLiteral("id"));
    t.text = r.requiredString(QStringLiteral("text"));
    t.owner = r.optionalString(QStringLiteral("owner"));
    t.createdAt = r.requiredDate(QStringLiteral("createdAt"));
    // The id is parsed only once every field has been read; a malformed one is reported through
    // the reader, so the check below handles it like any other field error.
    if (r.ok()) {
        if (auto id = uuidFromText(idText))
            t.id = *id;
        else
            r.fail(QStringLiteral("id"), QStringLiteral("not a UUID: %1").arg(idText));
    }
    if (!r.ok())
        return std::unexpected(*r.error());
    return t;
}

JsonResult<AddedTask> AddedTask::fromJson(const QJsonValue& value)
{
    return readAddedTask(value);
}

JsonResult<AddedTask> AddedTask::fromJson(const SimdJsonValue& value)
{
    return readAddedTask(value);
}

} // namespace kavu
