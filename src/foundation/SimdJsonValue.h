#pragma once

// Values of a document parsed by simdjson, with the part of QJsonValue's
// interface the strict reader uses. simdjson's own header stays out of here:
// it is large, and only SimdJsonValue.cpp needs it.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>
#include <utility>
#include <vector>

namespace kavu {

class SimdJsonArray;
class SimdJsonObject;

// One value of a parsed document; valid while its parser holds that document.
// A default value is "undefined", as QJsonValue's for a missing key.
class SimdJsonValue {
public:
    SimdJsonValue() = default;

    bool isUndefined() const { return !m_defined; }
    bool isNull() const;
    bool isBool() const;
    bool isDouble() const; // any JSON number, as in QJsonValue
    bool isString() const;
    bool isArray() const;
    bool isObject() const;

    bool toBool() const;
    double toDouble() const;
    QString toString() const;
    SimdJsonArray toArray() const;
    SimdJsonObject toObject() const;
    // A number written as a whole number that fits in 64 signed bits.
    std::optional<qint64> int64() const;
    // A string's UTF-8 bytes, without making a QString; nothing for another
    // kind of value.
    std::optional<std::string_view> utf8() const;

    // simdjson's element, kept as its bytes.
    using Raw = std::array<std::byte, 16>;
    explicit SimdJsonValue(const Raw& raw)
        : m_raw(raw)
        , m_defined(true)
    {
    }
    const Raw& raw() const { return m_raw; }

private:
    alignas(8) Raw m_raw{};
    bool m_defined = false;
};

// A member's value as plain data: its kind, and its text or number when it
// is a string or a number (any JSON number that fits in 64 bits, as a
// double, as toDouble(); `other` is a number beyond that, which isDouble()
// does not take either). The text lives as long as the document.
struct SimdJsonScalar {
    enum class Kind : unsigned char { undefined, null, boolean, number, string, array, object, other };
    Kind kind = Kind::undefined;
    double number = 0;
    std::string_view text;
};

class SimdJsonArray {
public:
    SimdJsonArray() = default;
    explicit SimdJsonArray(const SimdJsonValue::Raw& raw)
        : m_raw(raw)
        , m_defined(true)
    {
    }

    class const_iterator {
    public:
        SimdJsonValue operator*() const;
        const_iterator& operator++();
        bool operator!=(const const_iterator& other) const;

    private:
        friend class SimdJsonArray;
        alignas(8) SimdJsonValue::Raw m_raw{};
    };
    const_iterator begin() const;
    const_iterator end() const;
    qsizetype size() const;

    // For an array of objects, read field by field in one pass over each
    // item: calls f(values) for each item in order, values[i] being the item's
    // value for keys[i] (given as UTF-8; a repeated key gives its last value,
    // an absent one `undefined`). Stops at an item that is no object, or
    // when f returns false; true when every item was read and accepted.
    template <class F>
    bool forEachObject(std::span<const std::string_view> keys, F&& f) const
    {
        return visitObjects(keys, [](void* context, std::span<const SimdJsonScalar> values) {
            return bool((*static_cast<std::remove_reference_t<F>*>(context))(values));
        }, &f);
    }

private:
    using Visit = bool (*)(void* context, std::span<const SimdJsonScalar> values);
    bool visitObjects(std::span<const std::string_view> keys, Visit visit, void* context) const;

    alignas(8) SimdJsonValue::Raw m_raw{};
    bool m_defined = false;
};

class SimdJsonObject {
public:
    SimdJsonObject() = default;
    explicit SimdJsonObject(const SimdJsonValue::Raw& raw)
        : m_raw(raw)
        , m_defined(true)
    {
    }

    // The value of `key`, undefined when absent; a repeated key gives its
    // last value, as Qt's parser keeps it.
    SimdJsonValue value(const QString& key) const;
    // The same for a key given as UTF-8.
    SimdJsonValue valueUtf8(std::string_view key) const;
    bool contains(const QString& key) const { return !value(key).isUndefined(); }
    // Members in key order (by code point, as QJsonObject keeps them), once
    // per key, each with its last value.
    std::vector<std::pair<QString, SimdJsonValue>> members() const;

private:
    alignas(8) SimdJsonValue::Raw m_raw{};
    bool m_defined = false;
};

// Parses whole documents with simdjson; one per thread, reused, so its
// buffers are allocated once. Values it hands out live until the next parse.
class SimdJsonParser {
public:
    SimdJsonParser();
    ~SimdJsonParser();
    SimdJsonParser(const SimdJsonParser&) = delete;
    SimdJsonParser& operator=(const SimdJsonParser&) = delete;

    // The document's root, an object, or nothing when simdjson refuses the text,
    // the root is no object, or the text holds a number that Qt's parser
    // reads otherwise: the caller then reads it with Qt's parser, which gives
    // its own verdict and error text. Bytes with at least `padding` spare
    // capacity are parsed in place; others are copied first.
    std::optional<SimdJsonValue> parseObject(const QByteArray& bytes);

    // As parseObject(), except the root's member `listKey`, a list of flat
    // objects (a meeting's transcript, most of its bytes), which is read as it
    // is met rather than built into simdjson's tree: f gets each item's values
    // for `itemKeys` as SimdJsonArray::forEachObject gives them, and the root
    // comes back without that member. Texts handed to f live until the next
    // parse. Only a plain list is read so: nothing when the member is absent
    // or repeated, when an item holds another key or a value that is no
    // string or number, or a number Qt's parser reads otherwise, or when f
    // returns false. The caller then reads the document with parseObject(),
    // which gives every verdict.
    template <class F>
    std::optional<SimdJsonValue> parseObjectReadingList(const QByteArray& bytes, std::string_view listKey,
                                                        std::span<const std::string_view> itemKeys, F&& f)
    {
        return parseReadingList(bytes, listKey, itemKeys, [](void* context, std::span<const SimdJsonScalar> values) {
            return bool((*static_cast<std::remove_reference_t<F>*>(context))(values));
        }, &f);
    }

    static const qsizetype padding;

private:
    using Visit = bool (*)(void* context, std::span<const SimdJsonScalar> values);
    std::optional<SimdJsonValue> parseReadingList(const QByteArray& bytes, std::string_view listKey,
                                                  std::span<const std::string_view> itemKeys, Visit visit, void* context);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Reads a whole meeting file into a buffer with the parser's padding spare,
// as readRegularFile() reads it. Empty on failure.
std::optional<QByteArray> readPaddedFile(const QString& path);
// The same into `bytes`, reusing its capacity; false on failure, with the
// system's text in `error` when given.
bool readPaddedFile(const QString& path, QByteArray& bytes, QString* error = nullptr);

} // namespace kavu
