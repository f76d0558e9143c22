#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <functional>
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

// Reads one JSON object field by field. Strict readers record the first
// failure and return an empty value; the caller checks `error()` once at the
// end. Absent, null and a value of the wrong type are told apart.
class JsonObjectReader {
public:
    enum class Presence { Absent, Null, Present };

    JsonObjectReader(const QJsonObject& object, QString context);

    Presence presence(const QString& key) const;
    const QJsonObject& object() const { return m_object; }

    // Required: absent, null or another type fails.
    QString requiredString(const QString& key);
    double requiredDouble(const QString& key);
    // A number stored as a 32-bit float: one beyond its range fails.
    float requiredFloat(const QString& key);
    qint64 requiredInt64(const QString& key);
    bool requiredBool(const QString& key);
    QDateTime requiredDate(const QString& key);
    QJsonValue requiredValue(const QString& key);

    // Optional: absent or null gives nothing; another type fails.
    std::optional<QString> optionalString(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<QJsonValue> optionalValue(const QString& key);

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
    std::optional<QJsonValue> take(const QString& key, bool required, const char* expected,
                                   bool (QJsonValue::*isType)() const);

    QJsonObject m_object;
    QString m_context;
    std::optional<JsonError> m_error;
};

// Decoders for plain element types, for use with the list and map readers.
JsonResult<QString> decodeJsonString(const QJsonValue& value);
JsonResult<double> decodeJsonDouble(const QJsonValue& value);
JsonResult<float> decodeJsonFloat(const QJsonValue& value);
// A JSON number holding a whole number that fits in 64 bits.
std::optional<qint64> jsonInteger(const QJsonValue& value);
// A short rendering of a value for error messages.
QString describeJson(const QJsonValue& value);

template <class T, class F>
std::vector<T> JsonObjectReader::requiredList(const QString& key, F&& element)
{
    const auto value = take(key, true, "an array", &QJsonValue::isArray);
    if (!value)
        return {};
    std::vector<T> out;
    const QJsonArray array = value->toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto decoded = element(array.at(i));
        if (!decoded) {
            fail(key, QStringLiteral("element %1: %2").arg(i).arg(decoded.error().message));
            return {};
        }
        out.push_back(std::move(*decoded));
    }
    return out;
}

template <class T, class F>
std::optional<std::vector<T>> JsonObjectReader::optionalList(const QString& key, F&& element)
{
    if (presence(key) != Presence::Present)
        return std::nullopt;
    auto list = requiredList<T>(key, std::forward<F>(element));
    if (!ok())
        return std::nullopt;
    return list;
}

template <class T, class F>
std::optional<std::map<QString, T>> JsonObjectReader::optionalMap(const QString& key, F&& element)
{
    const auto value = take(key, false, "an object", &QJsonValue::isObject);
    if (!value)
        return std::nullopt;
    std::map<QString, T> out;
    const QJsonObject object = value->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto decoded = element(it.value());
        if (!decoded) {
            fail(key, QStringLiteral("entry \"%1\": %2").arg(it.key(), decoded.error().message));
            return std::nullopt;
        }
        out.emplace(it.key(), std::move(*decoded));
    }
    return out;
}

template <class T, class F>
std::optional<T> JsonObjectReader::optionalRecord(const QString& key, F&& decode)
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
