#include "SimdJsonValue.h"

#include "RegularFile.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace kavu {

namespace dom = simdjson::dom;

namespace {

static_assert(sizeof(dom::element) == sizeof(SimdJsonValue::Raw) && std::is_trivially_copyable_v<dom::element>);
static_assert(sizeof(dom::array) == sizeof(SimdJsonValue::Raw) && std::is_trivially_copyable_v<dom::array>);
static_assert(sizeof(dom::object) == sizeof(SimdJsonValue::Raw) && std::is_trivially_copyable_v<dom::object>);
static_assert(sizeof(dom::array::iterator) == sizeof(SimdJsonValue::Raw)
              && std::is_trivially_copyable_v<dom::array::iterator>);
// An array is its place on the tape, and nothing else.
static_assert(sizeof(simdjson::internal::tape_ref) == sizeof(SimdJsonValue::Raw)
              && std::is_trivially_copyable_v<simdjson::internal::tape_ref>);

template <class T>
T from(const SimdJsonValue::Raw& raw)
{
    T value;
    std::memcpy(static_cast<void*>(&value), raw.data(), sizeof value);
    return value;
}

template <class T>
SimdJsonValue::Raw to(const T& value)
{
    SimdJsonValue::Raw raw;
    std::memcpy(raw.data(), static_cast<const void*>(&value), sizeof value);
    return raw;
}

dom::element_type typeOf(const SimdJsonValue& value)
{
    return from<dom::element>(value.raw()).type();
}

QString utf16(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Field names in code are UTF-16; the document's are UTF-8.
bool sameKey(std::string_view utf8, const QString& key)
{
    const qsizetype n = key.size();
    if (utf8.size() < size_t(n))
        return false;
    const QChar* chars = key.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80)
            return utf16(utf8) == key;
        if (utf8[size_t(i)] != char(c))
            return false;
    }
    return utf8.size() == size_t(n);
}

// Keys are a few bytes long: compared in place with a few loads that cover
// every byte, rather than through a call to memcmp or a loop per byte.
[[gnu::always_inline]] inline bool sameShortText(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (n != b.size())
        return false;
    if (n == 0)
        return true;
    if (n < 4)
        return (a[0] == b[0]) & (a[n / 2] == b[n / 2]) & (a[n - 1] == b[n - 1]);
    if (n <= 8) {
        uint32_t a0, b0, a1, b1;
        std::memcpy(&a0, a.data(), 4);
        std::memcpy(&b0, b.data(), 4);
        std::memcpy(&a1, a.data() + n - 4, 4);
        std::memcpy(&b1, b.data() + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(a.data(), b.data(), n) == 0;
}

// Qt's parser refuses a number too small for a double, which simdjson reads
// as zero: a document whose tape holds a double zero is looked at again, and
// left to Qt's parser only when its text holds such a number. A zero written
// as any writer writes it (0.0, -0.0, 0e0) is a zero to both.
//
// A double is a 'd' word followed by its bits. The word after a number's
// bits is always an element, whose type byte is never 0x00 or 0x80, so a
// word typed 'd' followed by a zero's bits (+0 or -0) is a double zero
// wherever it lies: the tape is scanned pair by pair, with no branch to
// tell elements from numbers' bits.
bool holdsFractionalZero(const dom::document& document)
{
    const uint64_t* tape = document.tape.get();
    const size_t last = size_t(tape[0] & simdjson::internal::JSON_VALUE_MASK);
    const auto zeroAt = [tape](size_t i) { return ((tape[i] >> 56) == uint64_t('d')) & ((tape[i + 1] << 1) == 0); };
    // In strides, so the scan stops soon after a zero without a branch per word.
    constexpr size_t kStride = 64;
    size_t i = 1;
    for (; i + kStride <= last; i += kStride) {
        bool found = false;
        for (size_t j = i; j < i + kStride; ++j)
            found |= zeroAt(j);
        if (found)
            return true;
    }
    bool found = false;
    for (; i < last; ++i)
        found |= zeroAt(i);
    return found;
}

// Nonzero numbers below this power of ten are left to Qt's parser: beyond
// the smallest double they read as zero, which it refuses, and no writer
// writes numbers near there.
constexpr long kSmallestPower = -300;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the number written at `p` (a well-formed JSON number) has a digit
// other than 0 and is too small for the fast path; `p` ends past it.
bool vanishes(const char*& p, const char* end)
{
    if (p < end && *p == '-')
        ++p;
    // The power of ten of the first digit other than 0.
    std::optional<long> power;
    const char* first = nullptr;
    for (; p < end && isDigit(*p); ++p) {
        if (first == nullptr && *p != '0')
            first = p;
    }
    if (first != nullptr)
        power = long(p - first) - 1;
    if (p < end && *p == '.') {
        ++p;
        for (long place = -1; p < end && isDigit(*p); ++p, --place) {
            if (!power && *p != '0')
                power = place;
        }
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000L);
        if (negative)
            exponent = -exponent;
    }
    return power && *power + exponent < kSmallestPower;
}

// Whether a document's text (one simdjson accepted) holds a number with a
// digit other than 0 that vanishes; strings are passed over.
bool holdsVanishingNumber(const char* p, size_t size)
{
    const char* const end = p + size;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            // To the closing quote: one after an even run of backslashes.
            ++p;
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (quote == nullptr)
                    return false;
                const char* run = quote;
                while (run > p && run[-1] == '\\')
                    --run;
                p = quote + 1;
                if ((quote - run) % 2 == 0)
                    break;
            }
        } else if (c == '-' || isDigit(c)) {
            if (vanishes(p, end))
                return true;
        } else {
            ++p;
        }
    }
    return false;
}

} // namespace

bool SimdJsonValue::isNull() const { return m_defined && typeOf(*this) == dom::element_type::NULL_VALUE; }
bool SimdJsonValue::isBool() const { return m_defined && typeOf(*this) == dom::element_type::BOOL; }
bool SimdJsonValue::isString() const { return m_defined && typeOf(*this) == dom::element_type::STRING; }
bool SimdJsonValue::isArray() const { return m_defined && typeOf(*this) == dom::element_type::ARRAY; }
bool SimdJsonValue::isObject() const { return m_defined && typeOf(*this) == dom::element_type::OBJECT; }

bool SimdJsonValue::isDouble() const
{
    if (!m_defined)
        return false;
    const auto type = typeOf(*this);
    return type == dom::element_type::DOUBLE || type == dom::element_type::INT64 || type == dom::element_type::UINT64;
}

bool SimdJsonValue::toBool() const
{
    return isBool() && from<dom::element>(m_raw).get_bool().value_unsafe();
}

double SimdJsonValue::toDouble() const
{
    if (!m_defined)
        return 0.0;
    const auto element = from<dom::element>(m_raw);
    switch (element.type()) {
    // -0.0 reads as 0, as through Qt's parser.
    case dom::element_type::DOUBLE: return element.get_double().value_unsafe() + 0.0;
    case dom::element_type::INT64: return double(element.get_int64().value_unsafe());
    case dom::element_type::UINT64: return double(element.get_uint64().value_unsafe());
    default: return 0.0;
    }
}

std::optional<qint64> SimdJsonValue::int64() const
{
    if (!m_defined)
        return std::nullopt;
    const auto element = from<dom::element>(m_raw);
    if (element.type() != dom::element_type::INT64)
        return std::nullopt;
    return element.get_int64().value_unsafe();
}

QString SimdJsonValue::toString() const
{
    if (!isString())
        return {};
    return utf16(from<dom::element>(m_raw).get_string().value_unsafe());
}

std::optional<std::string_view> SimdJsonValue::utf8() const
{
    if (!isString())
        return std::nullopt;
    return from<dom::element>(m_raw).get_string().value_unsafe();
}

SimdJsonArray SimdJsonValue::toArray() const
{
    if (!isArray())
        return {};
    return SimdJsonArray(to(from<dom::element>(m_raw).get_array().value_unsafe()));
}

SimdJsonObject SimdJsonValue::toObject() const
{
    if (!isObject())
        return {};
    return SimdJsonObject(to(from<dom::element>(m_raw).get_object().value_unsafe()));
}

SimdJsonValue SimdJsonArray::const_iterator::operator*() const
{
    return SimdJsonValue(to(*from<dom::array::iterator>(m_raw)));
}

SimdJsonArray::const_iterator& SimdJsonArray::const_iterator::operator++()
{
    auto it = from<dom::array::iterator>(m_raw);
    ++it;
    m_raw = to(it);
    return *this;
}

bool SimdJsonArray::const_iterator::operator!=(const const_iterator& other) const
{
    return from<dom::array::iterator>(m_raw) != from<dom::array::iterator>(other.m_raw);
}

SimdJsonArray::const_iterator SimdJsonArray::begin() const
{
    const_iterator it;
    if (m_defined)
        it.m_raw = to(from<dom::array>(m_raw).begin());
    return it;
}

SimdJsonArray::const_iterator SimdJsonArray::end() const
{
    const_iterator it;
    if (m_defined)
        it.m_raw = to(from<dom::array>(m_raw).end());
    return it;
}

qsizetype SimdJsonArray::size() const
{
    return m_defined ? qsizetype(from<dom::array>(m_raw).size()) : 0;
}

bool SimdJsonArray::visitObjects(std::span<const std::string_view> keys, Visit visit, void* context) const
{
    if (!m_defined)
        return true;
    // Enough for any record read this way; more keys than this is a misuse.
    constexpr size_t kMaxKeys = 16;
    if (keys.size() > kMaxKeys)
        return false;
    std::array<SimdJsonScalar, kMaxKeys> values;
    const std::span<const SimdJsonScalar> shown(values.data(), keys.size());
    // The tape is walked directly: a transcript's thousands of small objects
    // are most of a meeting, and the element API's steps per member (a type
    // translated, a pair made, every key tried) cost as much as the parse.
    using simdjson::internal::tape_ref;
    using simdjson::internal::tape_type;
    const auto array = from<tape_ref>(m_raw);
    const auto at = [&](size_t index) { return tape_ref(array.doc, index); };
    // Objects of one list nearly always keep their members in one order:
    // each key remembers which key followed it last, and that one is tried
    // first (the item's start counts as one more key).
    std::array<size_t, kMaxKeys + 1> following{};
    const size_t last = array.matching_brace_index() - 1;
    for (size_t item = array.json_index + 1; item < last;) {
        if (at(item).tape_ref_type() != tape_type::START_OBJECT)
            return false;
        std::fill_n(values.begin(), keys.size(), SimdJsonScalar());
        const size_t end = at(item).matching_brace_index() - 1;
        size_t previous = kMaxKeys;
        for (size_t field = item + 1; field < end;) {
            const std::string_view key = at(field).get_string_view();
            const size_t guess = following[previous];
            size_t i = guess < keys.size() && sameShortText(key, keys[guess]) ? guess : keys.size();
            if (i == keys.size()) {
                for (i = 0; i < keys.size() && !sameShortText(key, keys[i]); ++i) {
                }
            }
            const tape_ref v = at(field + 1);
            if (i < keys.size()) {
                SimdJsonScalar& value = values[i];
                value = SimdJsonScalar();
                switch (v.tape_ref_type()) {
                case tape_type::STRING:
                    value.kind = SimdJsonScalar::Kind::string;
                    value.text = v.get_string_view();
                    break;
                case tape_type::DOUBLE:
                    value.kind = SimdJsonScalar::Kind::number;
                    value.number = v.next_tape_value<double>() + 0.0; // -0.0 as 0
                    break;
                case tape_type::INT64:
                    value.kind = SimdJsonScalar::Kind::number;
                    value.number = double(v.next_tape_value<int64_t>());
                    break;
                case tape_type::UINT64:
                    value.kind = SimdJsonScalar::Kind::number;
                    value.number = double(v.next_tape_value<uint64_t>());
                    break;
                case tape_type::TRUE_VALUE:
                case tape_type::FALSE_VALUE: value.kind = SimdJsonScalar::Kind::boolean; break;
                case tape_type::NULL_VALUE: value.kind = SimdJsonScalar::Kind::null; break;
                case tape_type::START_ARRAY: value.kind = SimdJsonScalar::Kind::array; break;
                case tape_type::START_OBJECT: value.kind = SimdJsonScalar::Kind::object; break;
                default: value.kind = SimdJsonScalar::Kind::other; break;
                }
                following[previous] = i;
                previous = i;
            }
            field = v.after_element();
        }
        if (!visit(context, shown))
            return false;
        item = end + 1;
    }
    return true;
}

SimdJsonValue SimdJsonObject::value(const QString& key) const
{
    if (!m_defined)
        return {};
    SimdJsonValue found;
    for (const dom::key_value_pair field : from<dom::object>(m_raw)) {
        if (sameKey(field.key, key))
            found = SimdJsonValue(to(field.value));
    }
    return found;
}

SimdJsonValue SimdJsonObject::valueUtf8(std::string_view key) const
{
    if (!m_defined)
        return {};
    SimdJsonValue found;
    for (const dom::key_value_pair field : from<dom::object>(m_raw)) {
        if (field.key == key)
            found = SimdJsonValue(to(field.value));
    }
    return found;
}

std::vector<std::pair<QString, SimdJsonValue>> SimdJsonObject::members() const
{
    if (!m_defined)
        return {};
    std::vector<std::pair<std::string_view, dom::element>> fields;
    for (const dom::key_value_pair field : from<dom::object>(m_raw))
        fields.emplace_back(field.key, field.value);
    // Byte order of UTF-8 is code point order.
    std::ranges::stable_sort(fields, {}, &std::pair<std::string_view, dom::element>::first);
    std::vector<std::pair<QString, SimdJsonValue>> out;
    out.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i + 1 < fields.size() && fields[i + 1].first == fields[i].first)
            continue;
        out.emplace_back(utf16(fields[i].first), SimdJsonValue(to(fields[i].second)));
    }
    return out;
}

struct SimdJsonParser::Impl {
    dom::parser parser;
    simdjson::ondemand::parser onDemand;
    // The root without the list read on demand, parsed whole afterwards.
    std::string rest;
    // Bytes given without the padding simdjson reads past their end.
    QByteArray padded;
};

const qsizetype SimdJsonParser::padding = simdjson::SIMDJSON_PADDING;

SimdJsonParser::SimdJsonParser()
    : d(std::make_unique<Impl>())
{
}

SimdJsonParser::~SimdJsonParser() = default;

namespace {

// The document's root when it is an object that simdjson reads as Qt's
// parser does; `copy` when the bytes lack the padding to parse in place.
std::optional<SimdJsonValue> parseRoot(dom::parser& parser, const char* data, size_t size, bool copy)
{
    const auto root = parser.parse(data, size, copy);
    if (root.error() != simdjson::SUCCESS)
        return std::nullopt;
    const dom::element element = root.value_unsafe();
    if (element.type() != dom::element_type::OBJECT
        || (holdsFractionalZero(parser.doc) && holdsVanishingNumber(data, size)))
        return std::nullopt;
    return SimdJsonValue(to(element));
}

} // namespace

std::optional<SimdJsonValue> SimdJsonParser::parseObject(const QByteArray& bytes)
{
    const bool padded = bytes.capacity() - bytes.size() >= padding;
    return parseRoot(d->parser, bytes.constData(), size_t(bytes.size()), !padded);
}

namespace {

namespace od = simdjson::ondemand;

// Every value is consumed token by token: one left for simdjson to skip
// could take more than itself with it (a string followed by a colon is
// skipped as a key and its value), and that would go unchecked.

// A string's text from its raw token (quotes and the spaces after them), in
// place when it holds no escape: the document was checked as UTF-8 with no
// bare control character before any value was read.
bool readString(od::value& value, std::string_view& text)
{
    const std::string_view token = value.raw_json_token();
    if (token.size() >= 2 && std::memchr(token.data(), '\\', token.size()) == nullptr) {
        // With no escape, the token's last quote closes the string.
        const auto* close = static_cast<const char*>(memrchr(token.data() + 1, '"', token.size() - 1));
        if (close == nullptr)
            return false;
        text = std::string_view(token.data() + 1, size_t(close - token.data() - 1));
        return value.get_raw_json_string().error() == simdjson::SUCCESS;
    }
    return value.get_string().get(text) == simdjson::SUCCESS;
}

// Consumes a value whole and gives its text as the document holds it.
bool takeRaw(od::value& value, std::string_view& raw)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::array:
    case od::json_type::object: return value.raw_json().get(raw) == simdjson::SUCCESS;
    case od::json_type::string: raw = value.raw_json_token(); return value.get_raw_json_string().error() == simdjson::SUCCESS;
    case od::json_type::number: raw = value.raw_json_token(); return value.get_number().error() == simdjson::SUCCESS;
    case od::json_type::boolean: raw = value.raw_json_token(); return value.get_bool().error() == simdjson::SUCCESS;
    case od::json_type::null: {
        raw = value.raw_json_token();
        bool null = false;
        return value.is_null().get(null) == simdjson::SUCCESS && null;
    }
    default: return false;
    }
}

// A number as forEachObject() gives it, or false where the full parse gives
// another reading: a number beyond 64 bits, or one too small for a double
// (see holdsFractionalZero()).
bool readNumber(od::value& value, double& number)
{
    const std::string_view token = value.raw_json_token();
    od::number n;
    if (value.get_number().get(n) != simdjson::SUCCESS)
        return false;
    switch (n.get_number_type()) {
    case od::number_type::signed_integer: number = double(n.get_int64()); return true;
    case od::number_type::unsigned_integer: number = double(n.get_uint64()); return true;
    case od::number_type::floating_point_number: {
        number = n.get_double();
        if (number != 0.0)
            return true;
        // A zero as written (-0.0 too) reads as Qt's parser reads it: +0.
        number = 0.0;
        const char* p = token.data();
        return !vanishes(p, token.data() + token.size());
    }
    default: return false;
    }
}

} // namespace

std::optional<SimdJsonValue> SimdJsonParser::parseReadingList(const QByteArray& bytes, std::string_view listKey,
                                                              std::span<const std::string_view> itemKeys, Visit visit,
                                                              void* context)
{
    constexpr size_t kMaxKeys = 16;
    if (itemKeys.size() > kMaxKeys)
        return std::nullopt;
    const QByteArray* input = &bytes;
    if (bytes.capacity() - bytes.size() < padding) {
        d->padded.reserve(bytes.size() + padding);
        d->padded.assign(bytes);
        input = &d->padded;
    }
    od::document document;
    if (d->onDemand.iterate(input->constData(), size_t(input->size()), size_t(input->capacity())).get(document))
        return std::nullopt;
    od::object root;
    if (document.get_object().get(root))
        return std::nullopt;

    std::array<SimdJsonScalar, kMaxKeys> values;
    const std::span<const SimdJsonScalar> shown(values.data(), itemKeys.size());
    // Items nearly always keep their members in one order: each key
    // remembers the key that followed it last, tried first.
    std::array<size_t, kMaxKeys + 1> following{};
    const auto readItem = [&](od::object& item) {
        std::fill_n(values.begin(), itemKeys.size(), SimdJsonScalar());
        size_t previous = kMaxKeys;
        for (auto member : item) {
            od::field field;
            if (std::move(member).get(field))
                return false;
            // A key matching byte for byte holds no escape, so it is that key.
            const std::string_view key = field.escaped_key();
            const size_t guess = following[previous];
            size_t i = guess < itemKeys.size() && sameShortText(key, itemKeys[guess]) ? guess : itemKeys.size();
            if (i == itemKeys.size()) {
                for (i = 0; i < itemKeys.size() && !sameShortText(key, itemKeys[i]); ++i) {
                }
                if (i == itemKeys.size())
                    return false;
            }
            od::value& value = field.value();
            od::json_type type;
            if (value.type().get(type))
                return false;
            SimdJsonScalar& scalar = values[i];
            scalar = SimdJsonScalar();
            if (type == od::json_type::string) {
                scalar.kind = SimdJsonScalar::Kind::string;
                if (!readString(value, scalar.text))
                    return false;
            } else if (type == od::json_type::number) {
                scalar.kind = SimdJsonScalar::Kind::number;
                if (!readNumber(value, scalar.number))
                    return false;
            } else {
                return false;
            }
            following[previous] = i;
            previous = i;
        }
        return visit(context, shown);
    };

    std::string& rest = d->rest;
    rest.assign(1, '{');
    bool listSeen = false;
    for (auto member : root) {
        od::field field;
        if (std::move(member).get(field))
            return std::nullopt;
        // Keys with an escape are left to the full parse, which compares
        // them unescaped.
        const std::string_view key = field.escaped_key();
        if (std::memchr(key.data(), '\\', key.size()) != nullptr)
            return std::nullopt;
        if (key == listKey) {
            od::array list;
            if (listSeen || field.value().get_array().get(list))
                return std::nullopt;
            listSeen = true;
            for (auto element : list) {
                od::object item;
                if (element.get_object().get(item) || !readItem(item))
                    return std::nullopt;
            }
            continue;
        }
        // Every other member is copied as it stands; the parse of the rest
        // checks it as the full parse would.
        std::string_view raw;
        if (!takeRaw(field.value(), raw))
            return std::nullopt;
        if (rest.size() > 1)
            rest += ',';
        rest += '"';
        rest += key;
        rest += "\":";
        rest += raw;
    }
    if (!listSeen || !document.at_end())
        return std::nullopt;
    rest += '}';
    rest.reserve(rest.size() + size_t(padding));
    return parseRoot(d->parser, rest.data(), rest.size(), false);
}

bool readPaddedFile(const QString& path, QByteArray& bytes, QString* error)
{
    const auto read = readRegularFile(path, kMeetingFileLimit, bytes, SimdJsonParser::padding);
    if (!read && error)
        *error = read.error().message;
    return read.has_value();
}

std::optional<QByteArray> readPaddedFile(const QString& path)
{
    QByteArray bytes;
    if (!readPaddedFile(path, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace kavu
