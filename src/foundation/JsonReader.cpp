#include "JsonReader.h"

#include "IsoDate.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace kavu {

JsonObjectReader::JsonObjectReader(const QJsonObject& object, QString context)
    : m_object(object)
    , m_context(std::move(context))
{
}

JsonObjectReader::Presence JsonObjectReader::presence(const QString& key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        return Presence::Absent;
    return it->isNull() ? Presence::Null : Presence::Present;
}

void JsonObjectReader::fail(const QString& key, const QString& why)
{
    if (!m_error)
        m_error = JsonError{QStringLiteral("%1: key \"%2\": %3").arg(m_context, key, why)};
}

std::optional<QJsonValue> JsonObjectReader::take(const QString& key, bool required, const char* expected,
                                                 bool (QJsonValue::*isType)() const)
{
    // One lookup serves both "is it there" and "what is it".
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        if (required)
            fail(key, QStringLiteral("missing"));
        return std::nullopt;
    }
    const QJsonValue value = *it;
    if (value.isNull()) {
        if (required)
            fail(key, QStringLiteral("null where %1 is required").arg(QLatin1StringView(expected)));
        return std::nullopt;
    }
    if (!(value.*isType)()) {
        fail(key, QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), describeJson(value)));
        return std::nullopt;
    }
    return value;
}

QString JsonObjectReader::requiredString(const QString& key)
{
    const auto v = take(key, true, "a string", &QJsonValue::isString);
    return v ? v->toString() : QString();
}

double JsonObjectReader::requiredDouble(const QString& key)
{
    const auto v = take(key, true, "a number", &QJsonValue::isDouble);
    return v ? v->toDouble() : 0.0;
}

float JsonObjectReader::requiredFloat(const QString& key)
{
    const auto v = take(key, true, "a number", &QJsonValue::isDouble);
    if (!v)
        return 0.0f;
    auto narrowed = decodeJsonFloat(*v);
    if (!narrowed) {
        fail(key, narrowed.error().message);
        return 0.0f;
    }
    return *narrowed;
}

qint64 JsonObjectReader::requiredInt64(const QString& key)
{
    const auto v = take(key, true, "a whole number", &QJsonValue::isDouble);
    if (!v)
        return 0;
    const auto integer = jsonInteger(*v);
    if (!integer) {
        fail(key, QStringLiteral("expected a whole number, found %1").arg(describeJson(*v)));
        return 0;
    }
    return *integer;
}

bool JsonObjectReader::requiredBool(const QString& key)
{
    const auto v = take(key, true, "a boolean", &QJsonValue::isBool);
    return v ? v->toBool() : false;
}

QDateTime JsonObjectReader::requiredDate(const QString& key)
{
    const auto v = take(key, true, "a date", &QJsonValue::isString);
    if (!v)
        return {};
    const auto date = parseIsoDate(v->toString());
    if (!date) {
        fail(key, QStringLiteral("not an ISO-8601 date: %1").arg(describeJson(*v)));
        return {};
    }
    return *date;
}

QJsonValue JsonObjectReader::requiredValue(const QString& key)
{
    switch (presence(key)) {
    case Presence::Absent:
        fail(key, QStringLiteral("missing"));
        return {};
    case Presence::Null:
        fail(key, QStringLiteral("null where a value is required"));
        return {};
    case Presence::Present:
        break;
    }
    return m_object.value(key);
}

std::optional<QString> JsonObjectReader::optionalString(const QString& key)
{
    const auto v = take(key, false, "a string", &QJsonValue::isString);
    return v ? std::optional(v->toString()) : std::nullopt;
}

std::optional<double> JsonObjectReader::optionalDouble(const QString& key)
{
    const auto v = take(key, false, "a number", &QJsonValue::isDouble);
    return v ? std::optional(v->toDouble()) : std::nullopt;
}

std::optional<bool> JsonObjectReader::optionalBool(const QString& key)
{
    const auto v = take(key, false, "a boolean", &QJsonValue::isBool);
    return v ? std::optional(v->toBool()) : std::nullopt;
}

std::optional<QDateTime> JsonObjectReader::optionalDate(const QString& key)
{
    const auto v = take(key, false, "a date", &QJsonValue::isString);
    if (!v)
        return std::nullopt;
    const auto date = parseIsoDate(v->toString());
    if (!date)
        fail(key, QStringLiteral("not an ISO-8601 date: %1").arg(describeJson(*v)));
    return date;
}

std::optional<QJsonValue> JsonObjectReader::optionalValue(const QString& key)
{
    if (presence(key) != Presence::Present)
        return std::nullopt;
    return m_object.value(key);
}

QString JsonObjectReader::stringOr(const QString& key, const QString& fallback) const
{
    const QJsonValue v = m_object.value(key);
    return v.isString() ? v.toString() : fallback;
}

JsonResult<QString> decodeJsonString(const QJsonValue& value)
{
    if (!value.isString())
        return std::unexpected(JsonError{QStringLiteral("expected a string, found %1").arg(describeJson(value))});
    return value.toString();
}

JsonResult<double> decodeJsonDouble(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::unexpected(JsonError{QStringLiteral("expected a number, found %1").arg(describeJson(value))});
    return value.toDouble();
}

JsonResult<float> decodeJsonFloat(const QJsonValue& value)
{
    auto number = decodeJsonDouble(value);
    if (!number)
        return std::unexpected(number.error());
    // Beyond this the narrowing gives infinity, which no writer takes back.
    if (!(std::fabs(*number) <= std::numeric_limits<float>::max()))
        return std::unexpected(JsonError{QStringLiteral("expected a number that fits a 32-bit float, found %1").arg(describeJson(value))});
    return static_cast<float>(*number);
}

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers written without a fraction exactly.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QString describeJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::String: {
        QString text = value.toString();
        if (text.size() > 60)
            text = text.left(60) + QStringLiteral("…");
        return u'"' + text + u'"';
    }
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    return {};
}

} // namespace kavu
