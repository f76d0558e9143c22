/*
 * Reads typed fields out of a JSON object, with one template serving both Qt's values and
 * simdjson's. Most typed getters go through take(), which tells absent, null and wrongly typed
 * values apart, and then convert what it returns. Failures end in fail(), which keeps the first
 * one, so a caller can read a run of fields and check the error once afterwards. The free
 * functions below do the conversions that need more than a type check, and describeJson() words
 * the offending value for the messages.
 */
#include "JsonReader.h"

#include "IsoDate.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace kavu {

template <class Value>
BasicJsonObjectReader<Value>::BasicJsonObjectReader(const Object& object, QString context)
    : m_object(object)
    , m_context(std::move(context))
{
}

template <class Value>
JsonPresence BasicJsonObjectReader<Value>::presence(const QString& key) const
{
    const Value value = m_object.value(key);
    if (value.isUndefined())
        return Presence::Absent;
    return value.isNull() ? Presence::Null : Presence::Present;
}

template <class Value>
void BasicJsonObjectReader<Value>::fail(const QString& key, const QString& why)
{
    // Later failures are dropped, so the message names the first key that went wrong. With context
    // "task" and an absent key "id" it reads: task: key "id": missing.
    if (!m_error)
        m_error = JsonError{QStringLiteral("%1: key \"%2\": %3").arg(m_context, key, why)};
}

// Returns the value only when it is there, not null and passes `isType`. `required` decides
// whether absent and null count as failures, whereas a wrong type fails in both modes. `expected`
// is only wording for the messages.
template <class Value>
std::optional<Value> BasicJsonObjectReader<Value>::take(const QString& key, bool required, const char* expected,
                                                        bool (Value::*isType)() const)
{
    // One lookup serves both "is it there" and "what is it".
    Value value = m_object.value(key);
    if (value.isUndefined()) {
        if (required)
            fail(key, QStringLiteral("missing"));
        return std::nullopt;
    }
    // Tested before the type, since null would fail any `isType` and an optional field set to null
    // would then be reported as an error.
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

template <class Value>
QString BasicJsonObjectReader<Value>::requiredString(const QString& key)
{
    const auto v = take(key, true, "a string", &Value::isString);
    return v ? v->toString() : QString();
}

template <class Value>
double BasicJsonObjectReader<Value>::requiredDouble(const QString& key)
{
    const auto v = take(key, true, "a number", &Value::isDouble);
    return v ? v->toDouble() : 0.0;
}

template <class Value>
float BasicJsonObjectReader<Value>::requiredFloat(const QString& key)
{
    const auto v = take(key, true, "a number", &Value::isDouble);
    if (!v)
        return 0.0f;
    // take() has settled the type, so what can still fail here is the range. The decoder's message
    // is passed on under this key.
    auto narrowed = decodeJsonFloat(*v);
    if (!narrowed) {
        fail(key, narrowed.error().message);
        return 0.0f;
    }
    return *narrowed;
}

template <class Value>
qint64 BasicJsonObjectReader<Value>::requiredInt64(const QString& key)
{
    // isDouble() holds for any JSON number, so 1.5 gets through take() and is refused by
    // jsonInteger() below.
    const auto v = take(key, true, "a whole number", &Value::isDouble);
    if (!v)
        return 0;
    const auto integer = jsonInteger(*v);
    if (!integer) {
        fail(key, QStringLiteral("expected a whole number, found %1").arg(describeJson(*v)));
        return 0;
    }
    return *integer;
}

template <class Value>
bool BasicJsonObjectReader<Value>::requiredBool(const QString& key)
{
    const auto v = take(key, true, "a boolean", &Value::isBool);
    return v ? v->toBool() : false;
}

template <class Value>
QDateTime BasicJsonObjectReader<Value>::requiredDate(const QString& key)
{
    // Dates are JSON strings, so a number fails in take() as a wrong type, while unreadable text
    // fails below and is quoted in the message.
    const auto v = take(key, true, "a date", &Value::isString);
    if (!v)
        return {};
    const auto date = parseIsoDate(v->toString());
    if (!date) {
        fail(key, QStringLiteral("not an ISO-8601 date: %1").arg(describeJson(*v)));
        return {};
    }
    return *date;
}

template <class Value>
Value BasicJsonObjectReader<Value>::requiredValue(const QString& key)
{
    // Any type will do here, so there is no type test to hand to take(); only absent and null are
    // refused.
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

template <class Value>
std::optional<QString> BasicJsonObjectReader<Value>::optionalString(const QString& key)
{
    // A wrong type also gives nothing, but leaves an error behind: ok() is what tells it from an
    // absent field.
    const auto v = take(key, false, "a string", &Value::isString);
    return v ? std::optional(v->toString()) : std::nullopt;
}

template <class Value>
std::optional<double> BasicJsonObjectReader<Value>::optionalDouble(const QString& key)
{
    const auto v = take(key, false, "a number", &Value::isDouble);
    return v ? std::optional(v->toDouble()) : std::nullopt;
}

template <class Value>
std::optional<bool> BasicJsonObjectReader<Value>::optionalBool(const QString& key)
{
    const auto v = take(key, false, "a boolean", &Value::isBool);
    return v ? std::optional(v->toBool()) : std::nullopt;
}

template <class Value>
std::optional<QDateTime> BasicJsonObjectReader<Value>::optionalDate(const QString& key)
{
    const auto v = take(key, false, "a date", &Value::isString);
    if (!v)
        return std::nullopt;
    // Text that is no date records a failure and returns the empty optional, so the result alone
    // looks like an absent date.
    const auto date = parseIsoDate(v->toString());
    if (!date)
        fail(key, QStringLiteral("not an ISO-8601 date: %1").arg(describeJson(*v)));
    return date;
}

template <class Value>
std::optional<Value> BasicJsonObjectReader<Value>::optionalValue(const QString& key)
{
    if (presence(key) != Presence::Present)
        return std::nullopt;
    return m_object.value(key);
}

template <class Value>
QString BasicJsonObjectReader<Value>::stringOr(const QString& key, const QString& fallback) const
{
    // Goes around take() so that no error is recorded; absent, null and wrongly typed values all
    // end in the fallback.
    const Value v = m_object.value(key);
    return v.isString() ? v.toString() : fallback;
}

// The member bodies above are visible only in this source file, and the header declares both
// instantiations extern, so they must be generated here or other files would not link.
template class BasicJsonObjectReader<QJsonValue>;
template class BasicJsonObjectReader<SimdJsonValue>;

namespace {

template <class Value>
JsonResult<QString> stringOf(const Value& value)
{
    if (!value.isString())
        return std::unexpected(JsonError{QStringLiteral("expected a string, found %1").arg(describeJson(value))});
    return value.toString();
}

template <class Value>
JsonResult<double> doubleOf(const Value& value)
{
    if (!value.isDouble())
        return std::unexpected(JsonError{QStringLiteral("expected a number, found %1").arg(describeJson(value))});
    return value.toDouble();
}

// Only the range is checked, not precision: 0.1 is rounded to the nearest float, while 1e39 is
// refused because the largest float is about 3.4e38. The comparison is negated so that NaN is
// refused too.
template <class Value>
JsonResult<float> floatOf(const Value& value)
{
    auto number = doubleOf(value);
    if (!number)
        return std::unexpected(number.error());
    // Beyond this the narrowing gives infinity, which no writer takes back.
    if (!(std::fabs(*number) <= std::numeric_limits<float>::max()))
        return std::unexpected(JsonError{QStringLiteral("expected a number that fits a 32-bit float, found %1").arg(describeJson(value))});
    return static_cast<float>(*number);
}

std::optional<qint64> wholeDouble(double d)
{
    // The bounds are -2^63 and 2^63. The lower one is a valid qint64 and is let in; the upper one
    // is one past the largest, and casting it would be undefined, hence the >=. So 3.0 gives 3,
    // and 3.5 gives nothing.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

JsonResult<QString> DecodeJsonString::operator()(const QJsonValue& value) const { return stringOf(value); }
JsonResult<QString> DecodeJsonString::operator()(const SimdJsonValue& value) const { return stringOf(value); }
JsonResult<double> DecodeJsonDouble::operator()(const QJsonValue& value) const { return doubleOf(value); }
JsonResult<double> DecodeJsonDouble::operator()(const SimdJsonValue& value) const { return doubleOf(value); }
JsonResult<float> DecodeJsonFloat::operator()(const QJsonValue& value) const { return floatOf(value); }
JsonResult<float> DecodeJsonFloat::operator()(const SimdJsonValue& value) const { return floatOf(value); }

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers written without a fraction exactly.
    const QVariant variant = value.toVariant();
    // Taken without passing through double, which holds consecutive integers only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    // A number held as a double can still be whole: 1000.0 gives 1000, and 2.5 gives nothing.
    return wholeDouble(value.toDouble());
}

std::optional<qint64> jsonInteger(const SimdJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The exact integer comes first, for the same loss of digits above 2^53; the double is tried
    // only when there is none.
    if (auto exact = value.int64())
        return exact;
    return wholeDouble(value.toDouble());
}

namespace {

QString describeString(QString text)
{
    // Keeps a long text from flooding the message: 61 or more UTF-16 units become the first 60 and
    // an ellipsis.
    if (text.size() > 60)
        text = text.left(60) + QStringLiteral("…");
    return u'"' + text + u'"';
}

QString describeNumber(double d)
{
    // 17 significant digits tell any two doubles apart, so a value just off a limit does not print
    // as the limit itself. The price is that 0.1 shows as 0.10000000000000001.
    return QString::number(d, 'g', 17);
}

} // namespace

QString describeJson(const SimdJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("nothing");
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return describeNumber(value.toDouble());
    if (value.isString())
        return describeString(value.toString());
    if (value.isArray())
        return QStringLiteral("an array");
    // Reached by elimination: what matched none of the tests above is taken for an object, so a
    // new kind of value needs its own test before this line.
    return QStringLiteral("an object");
}

QString describeJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return describeNumber(value.toDouble());
    case QJsonValue::String: return describeString(value.toString());
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    // Each listed type returns inside the switch, so this serves only a value outside them.
    return {};
}

} // namespace kavu
