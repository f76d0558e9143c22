#pragma once

#include "foundation/SimdJsonValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace kavu {

// Why a stored document could not be read: names the key and what was there.
struct JsonError {
    QString message;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

enum class JsonPresence { Absent, Null, Present };

// The object type that goes with each kind of value: Qt's, or a simdjson
// document's (meeting files, where parsing is most of the load).
template <class Value>
struct JsonObjectOf;
template <>
struct JsonObjectOf<QJsonValue> {
    using type = QJsonObject;
};
template <>
struct JsonObjectOf<SimdJsonValue> {
    using type = SimdJsonObject;
};

// Calls f(key, value) for each member in key order, once per key: a repeated
// key counts with its last value, as Qt's parser keeps it.
template <class F>
void forEachJsonMember(const QJsonObject& object, F&& f)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!f(it.key(), it.value()))
            return;
    }
}
template <class F>
void forEachJsonMember(const SimdJsonObject& object, F&& f)
{
    for (const auto& [key, value] : object.members()) {
        if (!f(key, value))
            return;
    }
}

// Reads one JSON object field by field. Strict readers record the first
// failure and return an empty value; the caller checks `error()` once at the
// end. Absent, null and a value of the wrong type are told apart.
template <class Value>
class BasicJsonObjectReader {
public:
    using Object = typename JsonObjectOf<Value>::type;
    using Presence = JsonPresence;

    BasicJsonObjectReader(const Object& object, QString context);

    Presence presence(const QString& key) const;
    const Object& object() const { return m_object; }

    // Required: absent, null or another type fails.
    QString requiredString(const QString& key);
    double requiredDouble(const QString& key);
    // A number stored as a 32-bit float: one beyond its range fails.
    float requiredFloat(const QString& key);
    qint64 requiredInt64(const QString& key);
    bool requiredBool(const QString& key);
    QDateTime requiredDate(const QString& key);
    Value requiredValue(const QString& key);

    // Optional: absent or null gives nothing; another type fails.
    std::optional<QString> optionalString(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<Value> optionalValue(const QString& key);

    // Lists and maps whose elements are decoded by `element`; one failing
    // element fails the whole reading.
    // `element` is called directly (no type-erased call per element).
    template <class T, class F>
    std::vector<T> requiredList(const QString& key, F&& element);
    template <class T, class F>
    std::optional<std::vector<T>> optionalList(const QString& key, F&& element);
    template <class T, class F>
    std::optional<std::map<QString, T>> optionalMap(const QString& key, F&& element);
    template <class T, class F>
    std::optional<T> optionalRecord(const QString& key, F&& decode);

    // Lenient: any defect gives the fallback and is not an error.
    QString stringOr(const QString& key, const QString& fallback) const;

    bool ok() const { return !m_error.has_value(); }
    const std::optional<JsonError>& error() const { return m_error; }
    void fail(const QString& key, const QString& why);

private:
    std::optional<Value> take(const QString& key, bool required, const char* expected,
                              bool (Value::*isType)() const);

    Object m_object;
    QString m_context;
    std::optional<JsonError> m_error;
};

using JsonObjectReader = BasicJsonObjectReader<QJsonValue>;
using SimdJsonObjectReader = BasicJsonObjectReader<SimdJsonValue>;

extern template class BasicJsonObjectReader<QJsonValue>;
extern template class BasicJsonObjectReader<SimdJsonValue>;

// Decoders for plain element types, for use with the list and map readers;
// objects, so one name serves both kinds of value.
struct DecodeJsonString {
    JsonResult<QString> operator()(const QJsonValue& value) const;
    JsonResult<QString> operator()(const SimdJsonValue& value) const;
};
struct DecodeJsonDouble {
    JsonResult<double> operator()(const QJsonValue& value) const;
    JsonResult<double> operator()(const SimdJsonValue& value) const;
};
struct DecodeJsonFloat {
    JsonResult<float> operator()(const QJsonValue& value) const;
    JsonResult<float> operator()(const SimdJsonValue& value) const;
};
inline constexpr DecodeJsonString decodeJsonString{};
inline constexpr DecodeJsonDouble decodeJsonDouble{};
inline constexpr DecodeJsonFloat decodeJsonFloat{};

// A JSON number holding a whole number that fits in 64 bits.
std::optional<qint64> jsonInteger(const QJsonValue& value);
std::optional<qint64> jsonInteger(const SimdJsonValue& value);
// A short rendering of a value for error messages.
QString describeJson(const QJsonValue& value);
QString describeJson(const SimdJsonValue& value);

template <class Value>
template <class T, class F>
std::vector<T> BasicJsonObjectReader<Value>::requiredList(const QString& key, F&& element)
{
    const auto value = take(key, true, "an array", &Value::isArray);
    if (!value)
        return {};
    std::vector<T> out;
    const auto array = value->toArray();
    out.reserve(size_t(array.size()));
    qsizetype i = 0;
    for (const Value item : array) {
        auto decoded = element(item);
        if (!decoded) {
            fail(key, QStringLiteral("element %1: %2").arg(i).arg(decoded.error().message));
            return {};
        }
        out.push_back(std::move(*decoded));
        ++i;
    }
    return out;
}

template <class Value>
template <class T, class F>
std::optional<std::vector<T>> BasicJsonObjectReader<Value>::optionalList(const QString& key, F&& element)
{
    if (presence(key) != Presence::Present)
        return std::nullopt;
    auto list = requiredList<T>(key, std::forward<F>(element));
    if (!ok())
        return std::nullopt;
    return list;
}

template <class Value>
template <class T, class F>
std::optional<std::map<QString, T>> BasicJsonObjectReader<Value>::optionalMap(const QString& key, F&& element)
{
    const auto value = take(key, false, "an object", &Value::isObject);
    if (!value)
        return std::nullopt;
    std::map<QString, T> out;
    bool failed = false;
    forEachJsonMember(value->toObject(), [&](const QString& entry, const Value& item) {
        auto decoded = element(item);
        if (!decoded) {
            fail(key, QStringLiteral("entry \"%1\": %2").arg(entry, decoded.error().message));
            failed = true;
            return false;
        }
        out.emplace(entry, std::move(*decoded));
        return true;
    });
    if (failed)
        return std::nullopt;
    return out;
}

template <class Value>
template <class T, class F>
std::optional<T> BasicJsonObjectReader<Value>::optionalRecord(const QString& key, F&& decode)
{
    if (presence(key) != Presence::Present)
        return std::nullopt;
    auto decoded = decode(m_object.value(key));
    if (!decoded) {
        fail(key, decoded.error().message);
        return std::nullopt;
    }
    return std::move(*decoded);
}

} // namespace kavu
