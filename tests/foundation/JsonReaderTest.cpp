#include "foundation/JsonReader.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <array>
#include <limits>
#include <span>
#include <string_view>
#include <map>
#include <memory>
#include <vector>

using namespace kavu;

namespace {

// Every table below runs against both kinds of value: Qt's, and those of a
// document parsed by simdjson (meeting files).
struct QtBackEnd {
    using Reader = JsonObjectReader;
    QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
    QJsonValue first(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array().at(0); }
};

struct SimdBackEnd {
    using Reader = SimdJsonObjectReader;
    // One parser per document: its values live as long as it does.
    std::vector<std::unique_ptr<SimdJsonParser>> parsers;
    SimdJsonValue root(const char* json)
    {
        parsers.push_back(std::make_unique<SimdJsonParser>());
        const auto value = parsers.back()->parseObject(QByteArray(json));
        EXPECT_TRUE(value) << json;
        return value.value_or(SimdJsonValue());
    }
    SimdJsonObject parse(const char* json) { return root(json).toObject(); }
    SimdJsonValue first(const char* json)
    {
        // Arrays are no root the parser hands out: wrap one in an object.
        const QByteArray wrapped = "{\"v\": " + QByteArray(json) + "}";
        parsers.push_back(std::make_unique<SimdJsonParser>());
        const auto value = parsers.back()->parseObject(wrapped);
        EXPECT_TRUE(value) << json;
        return *value->toObject().value("v").toArray().begin();
    }
};

template <class BackEnd>
class JsonReader : public ::testing::Test {
protected:
    using Reader = typename BackEnd::Reader;
    using Presence = JsonPresence;
    BackEnd backEnd;
    Reader reader(const char* json) { return Reader(backEnd.parse(json), "doc"); }
};

using BackEnds = ::testing::Types<QtBackEnd, SimdBackEnd>;
TYPED_TEST_SUITE(JsonReader, BackEnds);

} // namespace

TYPED_TEST(JsonReader, TellsAbsentNullAndPresentApart)
{
    auto r = this->reader(R"({"a": null, "b": 1})");
    EXPECT_EQ(r.presence("a"), JsonPresence::Null);
    EXPECT_EQ(r.presence("b"), JsonPresence::Present);
    EXPECT_EQ(r.presence("c"), JsonPresence::Absent);
}

TYPED_TEST(JsonReader, RequiredFailsOnMissingNullAndWrongType)
{
    for (const char* json : {R"({})", R"({"k": null})", R"({"k": 3})", R"({"k": ["x"]})"}) {
        auto r = this->reader(json);
        r.requiredString("k");
        ASSERT_FALSE(r.ok()) << json;
        EXPECT_TRUE(r.error()->message.contains("\"k\"")) << r.error()->message.toStdString();
    }
    auto good = this->reader(R"({"k": "v"})");
    EXPECT_EQ(good.requiredString("k"), "v");
    EXPECT_TRUE(good.ok());
}

TYPED_TEST(JsonReader, OptionalTreatsNullAsAbsentButRefusesWrongType)
{
    auto r = this->reader(R"({"a": null, "b": "x"})");
    EXPECT_FALSE(r.optionalString("a").has_value());
    EXPECT_FALSE(r.optionalString("missing").has_value());
    EXPECT_EQ(r.optionalString("b"), QString("x"));
    EXPECT_TRUE(r.ok());
    r.optionalBool("b");
    EXPECT_FALSE(r.ok());
}

TYPED_TEST(JsonReader, FirstErrorIsKept)
{
    auto r = this->reader(R"({"a": 1, "b": 2})");
    r.requiredString("a");
    r.requiredString("b");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("\"a\""));
}

TYPED_TEST(JsonReader, WholeNumbers)
{
    auto r = this->reader(R"({"big": 9007199254740993, "frac": 1.5, "neg": -4})");
    EXPECT_EQ(r.requiredInt64("big"), 9007199254740993LL);
    EXPECT_EQ(r.requiredInt64("neg"), -4);
    EXPECT_TRUE(r.ok());
    r.requiredInt64("frac");
    EXPECT_FALSE(r.ok());
}

TYPED_TEST(JsonReader, FloatsBeyondTheirRangeFail)
{
    auto r = this->reader(R"({"max": 3.4028234663852886e38, "small": -0.82, "big": 1e39, "negbig": -1e39})");
    EXPECT_EQ(r.requiredFloat("max"), std::numeric_limits<float>::max());
    EXPECT_EQ(r.requiredFloat("small"), -0.82f);
    EXPECT_TRUE(r.ok());
    r.requiredFloat("big");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("\"big\""));
    EXPECT_TRUE(r.error()->message.contains("32-bit float"));

    for (const char* text : {"[1e39]", "[-1e39]", "[1e308]"}) {
        const auto value = this->backEnd.first(text);
        EXPECT_FALSE(decodeJsonFloat(value)) << text;
    }
    EXPECT_EQ(decodeJsonFloat(this->backEnd.first("[0.5]")), 0.5f);
    EXPECT_FALSE(decodeJsonFloat(this->backEnd.first("[\"0.5\"]")));
}

TYPED_TEST(JsonReader, ListElementFailureFailsTheList)
{
    auto r = this->reader(R"({"l": ["a", 2]})");
    const auto list = r.template requiredList<QString>("l", decodeJsonString);
    EXPECT_TRUE(list.empty());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("element 1"));
}

TYPED_TEST(JsonReader, DatesMustBeIso)
{
    auto r = this->reader(R"({"d": "2026-01-02T03:04:05Z", "bad": "02/01/2026"})");
    EXPECT_TRUE(r.requiredDate("d").isValid());
    EXPECT_TRUE(r.ok());
    r.optionalDate("bad");
    EXPECT_FALSE(r.ok());
}

TYPED_TEST(JsonReader, RepeatedKeyCountsWithItsLastValue)
{
    // Qt's parser keeps the last value of a repeated key; so does the reader
    // over simdjson, in lookups and in maps, where a replaced bad value is no
    // error.
    auto r = this->reader(R"({"a": 1, "a": "x", "n": "y", "n": null, "m": {"k": 1, "k": "v", "b": "w"}})");
    EXPECT_EQ(r.requiredString("a"), "x");
    EXPECT_EQ(r.presence("n"), JsonPresence::Null);
    const auto map = r.template optionalMap<QString>("m", decodeJsonString);
    ASSERT_TRUE(r.ok()) << r.error()->message.toStdString();
    EXPECT_EQ(*map, (std::map<QString, QString>{{"b", "w"}, {"k", "v"}}));

    auto late = this->reader(R"({"m": {"k": "v", "k": 1}})");
    late.template optionalMap<QString>("m", decodeJsonString);
    EXPECT_FALSE(late.ok());
}

TYPED_TEST(JsonReader, MapEntriesAreCheckedInCodePointOrder)
{
    // U+1F600 follows U+FFFD by code point but not by UTF-16 unit; the first
    // failing entry named is the first in Qt's order.
    auto r = this->reader("{\"m\": {\"\xf0\x9f\x98\x80\": 1, \"\xef\xbf\xbd\": 2, \"z\": \"ok\"}}");
    r.template optionalMap<QString>("m", decodeJsonString);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error()->message, QString::fromUtf8("doc: key \"m\": entry \"\xef\xbf\xbd\": expected a string, found 2"));
}

TYPED_TEST(JsonReader, WholeNumbersAtThe64BitLimits)
{
    auto r = this->reader(R"({"max": 9223372036854775807, "min": -9223372036854775808,
                              "over": 9223372036854775808, "exp": 1e19, "whole": 4.0})");
    EXPECT_EQ(r.requiredInt64("max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(r.requiredInt64("min"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(r.requiredInt64("whole"), 4);
    EXPECT_EQ(r.requiredDouble("over"), 9223372036854775808.0);
    EXPECT_TRUE(r.ok());
    r.requiredInt64("over");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error()->message, "doc: key \"over\": expected a whole number, found 9.2233720368547758e+18");

    auto e = this->reader(R"({"exp": 1e19})");
    e.requiredInt64("exp");
    EXPECT_FALSE(e.ok());
}

TYPED_TEST(JsonReader, ErrorTextsNameTheKeyAndWhatWasThere)
{
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({})", "doc: key \"k\": missing"},
        {R"({"k": null})", "doc: key \"k\": null where a string is required"},
        {R"({"k": 12345678901234567})", "doc: key \"k\": expected a string, found 12345678901234568"},
        {R"({"k": 0.1})", "doc: key \"k\": expected a string, found 0.10000000000000001"},
        {R"({"k": true})", "doc: key \"k\": expected a string, found true"},
        {R"({"k": [1]})", "doc: key \"k\": expected a string, found an array"},
        {R"({"k": {"a": 1}})", "doc: key \"k\": expected a string, found an object"},
    };
    for (const auto& c : cases) {
        auto r = this->reader(c.json);
        r.requiredString("k");
        ASSERT_FALSE(r.ok()) << c.json;
        EXPECT_EQ(r.error()->message, QString::fromUtf8(c.expected)) << c.json;
    }

    // Long texts are cut at 60 characters; "ñ" is one of them, not two bytes.
    auto r = this->reader(R"({"k": "ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú"})");
    r.requiredBool("k");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error()->message,
              QString::fromUtf8("doc: key \"k\": expected a boolean, found \"ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú …\""));
}

TYPED_TEST(JsonReader, EscapedKeysAndTextsReadAsTheirCharacters)
{
    auto r = this->reader(R"({"\u0069d": "a\u0000b\n\u00f1\ud83d\ude00"})");
    EXPECT_EQ(r.requiredString("id"), QString::fromUtf8("a\0b\n\xc3\xb1\xf0\x9f\x98\x80", 10));
    EXPECT_TRUE(r.ok());
}

TEST(SimdJsonParser, LeavesToQtWhatQtReadsOtherwise)
{
    // simdjson refuses these, or reads them unlike Qt's parser (a number too
    // small for a double is refused there): the caller then asks Qt's parser.
    for (const char* json : {R"({"a": 2e-324})", R"({"a": 0.0, "b": 1e-400})", R"({"x": [1, {"a": 1e-400}]})",
                             R"({"a": 1.})", R"({"a": .5})", R"({"a": 99999999999999999999})",
                             R"({"a": -9223372036854775809})", "{\"a\": \"\\ud800\"}", "{\"a\": \"tab\there\"}",
                             "{\"a\": \"\\x\"}", "[1]", "\"s\"", "3", "{} x", "", "{\"a\": \"\xff\"}"}) {
        SimdJsonParser parser;
        EXPECT_FALSE(parser.parseObject(QByteArray(json))) << json;
    }
    // A zero as any writer writes it is a zero.
    for (const char* json : {R"({"a": 0})", R"({"a": 4.9e-324})", R"({"a": 1e-320, "b": -0})", R"({"a": -0.0})",
                             R"({"a": 0.0})", R"({"a": 0e-999, "b": "1e-400", "c": "\"1e-400"})",
                             "\xef\xbb\xbf{\"a\": 1}", R"({"a": 18446744073709551615})"}) {
        SimdJsonParser parser;
        EXPECT_TRUE(parser.parseObject(QByteArray(json))) << json;
    }
    // Numbers too small for a double (read as zeros) anywhere in a long
    // document, at each place of the tape's words, zeros as written beside
    // them, and numbers whose stored bits look like a double's type next to
    // a zero.
    const auto longDocument = [](int before, const char* number, const char* after) {
        QByteArray json = "{\"x\": [";
        for (int i = 0; i < before; ++i)
            json += "1, ";
        return json + number + after + "]}";
    };
    for (int before = 0; before < 140; ++before) {
        SimdJsonParser parser;
        EXPECT_FALSE(parser.parseObject(longDocument(before, "1e-400", ", 2"))) << before;
        EXPECT_FALSE(parser.parseObject(longDocument(before, "-1e-999", ""))) << before;
        EXPECT_TRUE(parser.parseObject(longDocument(before, "0.0", ", 2"))) << before;
        EXPECT_TRUE(parser.parseObject(longDocument(before, "-0e3", ""))) << before;
        EXPECT_TRUE(parser.parseObject(longDocument(before, "0", ", 0.5"))) << before;
        // 7205759403792793600 and 1e174 are stored with the type byte of a
        // double ('d') as their first byte.
        EXPECT_TRUE(parser.parseObject(longDocument(before, "7205759403792793600", ", 0, 0"))) << before;
        EXPECT_TRUE(parser.parseObject(longDocument(before, "1e174", ", 0, -0"))) << before;
    }
}

TEST(SimdJsonParser, PaddedFilesParseInPlaceAndOthersAreCopied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("doc.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray text = R"({"k": "valor", "n": [1, 2, 3]})";
    file.write(text);
    file.close();

    const auto bytes = readPaddedFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, text);
    EXPECT_GE(bytes->capacity() - bytes->size(), SimdJsonParser::padding);
    EXPECT_FALSE(readPaddedFile(dir.filePath("missing.json")));
    EXPECT_FALSE(readPaddedFile(dir.path()));

    // A reused buffer holds exactly the file read last, shorter or longer.
    QFile shortFile(dir.filePath("short.json"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("{}");
    shortFile.close();
    QByteArray reused;
    for (const QString& name : {QStringLiteral("doc.json"), QStringLiteral("short.json"), QStringLiteral("doc.json")}) {
        ASSERT_TRUE(readPaddedFile(dir.filePath(name), reused));
        EXPECT_EQ(reused, name == u"short.json" ? QByteArray("{}") : text);
        EXPECT_GE(reused.capacity() - reused.size(), SimdJsonParser::padding);
    }
    EXPECT_FALSE(readPaddedFile(dir.filePath("missing.json"), reused));

    // Bytes without spare capacity are copied before parsing.
    SimdJsonParser parser;
    for (const QByteArray& input : {*bytes, QByteArray::fromRawData(text.constData(), text.size())}) {
        const auto root = parser.parseObject(input);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->toObject().value("k").toString(), "valor");
        EXPECT_EQ(root->toObject().value("n").toArray().size(), 3);
    }
}

TEST(SimdJsonArray, ForEachObjectReadsEachItemsKeysAsValueDoesOneByOne)
{
    // Every kind of value, absent and repeated keys, keys not asked for, an
    // escaped key, members in another order from item to item, and values
    // holding members by the names asked for, which are not the item's.
    const QByteArray doc = R"({"v": [
        {"s": "texto", "n": 1.5, "b": true},
        {"n": -3, "s": "a\"b\u00f1", "extra": [1], "n": 18446744073709551615},
        {"b": null, "s": {"x": 1}, "n": [2]},
        {"\u0073": "escaped", "n": 0, "b": false},
        {"n": {"s": "dentro", "n": 9, "b": [true, {"s": 1}]}, "s": "fuera", "b": [{"n": 2}]},
        {}
    ]})";
    SimdJsonParser parser;
    const auto root = parser.parseObject(doc);
    ASSERT_TRUE(root);
    const SimdJsonArray array = root->toObject().value("v").toArray();
    static constexpr std::array<std::string_view, 3> keys = {"s", "n", "b"};
    using Kind = SimdJsonScalar::Kind;
    const auto kindOf = [](const SimdJsonValue& v) {
        return v.isUndefined() ? Kind::undefined
            : v.isNull()       ? Kind::null
            : v.isBool()       ? Kind::boolean
            : v.isDouble()     ? Kind::number
            : v.isString()     ? Kind::string
            : v.isArray()      ? Kind::array
                               : Kind::object;
    };
    auto item = array.begin();
    int items = 0;
    EXPECT_TRUE(array.forEachObject(keys, [&](std::span<const SimdJsonScalar> values) {
        SCOPED_TRACE(items);
        EXPECT_EQ(values.size(), keys.size());
        const SimdJsonObject object = (*item).toObject();
        for (size_t k = 0; k < keys.size(); ++k) {
            const SimdJsonValue alone = object.valueUtf8(keys[k]);
            EXPECT_EQ(values[k].kind, kindOf(alone)) << keys[k];
            EXPECT_EQ(values[k].number, alone.isDouble() ? alone.toDouble() : 0.0) << keys[k];
            EXPECT_EQ(values[k].text, alone.utf8().value_or(std::string_view())) << keys[k];
        }
        ++item;
        ++items;
        return true;
    }));
    EXPECT_EQ(items, 6);

    // Spot checks of what the table above compares, then a stop asked by
    // the callback after the second item.
    int calls = 0;
    EXPECT_FALSE(array.forEachObject(keys, [&](std::span<const SimdJsonScalar> values) {
        if (calls == 0) {
            EXPECT_EQ(values[0].text, "texto");
            EXPECT_EQ(values[2].kind, Kind::boolean);
        }
        if (calls == 1) {
            EXPECT_EQ(values[0].text, "a\"b\xc3\xb1");
            EXPECT_EQ(values[1].number, 18446744073709551615.0);
        }
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);
    array.forEachObject(keys, [&](std::span<const SimdJsonScalar> values) {
        if (values[1].number == 0 && values[1].kind == Kind::number) {
            EXPECT_EQ(values[0].text, "escaped");
        }
        return true;
    });

    // An item that is no object stops the reading before it; an empty array
    // reads with no call.
    const QByteArray mixed = R"({"v": [{"s": "a"}, 1, {"s": "b"}], "e": []})";
    const auto mixedRoot = parser.parseObject(mixed);
    ASSERT_TRUE(mixedRoot);
    calls = 0;
    EXPECT_FALSE(mixedRoot->toObject().value("v").toArray().forEachObject(keys, [&](auto) { return ++calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(mixedRoot->toObject().value("e").toArray().forEachObject(keys, [&](auto) { return ++calls > 0; }));
    EXPECT_EQ(calls, 1);
}

TEST(SimdJsonArray, ForEachObjectMatchesKeysOfEveryLengthByteForByte)
{
    // Keys asked for of each length the comparison treats apart, and for
    // each one, keys of its length that differ from it in a single byte,
    // first, in the middle or last; only the exact key gives its value.
    static constexpr std::array<std::string_view, 8> keys = {"e",    "en",     "end",     "text",
                                                             "start", "speaker", "speakers", "a_longer_key"};
    QByteArray doc = R"({"v": [)";
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string_view key = keys[k];
        for (size_t at = 0; at < key.size(); ++at) {
            std::string miss(key);
            miss[at] = miss[at] == 'x' ? 'y' : 'x';
            doc += "{\"" + QByteArray::fromStdString(miss) + "\": \"miss\"}, ";
        }
        doc += "{\"" + QByteArray(key.data(), qsizetype(key.size())) + "\": \"hit\"}, ";
    }
    doc += "{}]}";
    SimdJsonParser parser;
    const auto root = parser.parseObject(doc);
    ASSERT_TRUE(root);
    int hits = 0;
    EXPECT_TRUE(root->toObject().value("v").toArray().forEachObject(keys, [&](std::span<const SimdJsonScalar> values) {
        for (size_t k = 0; k < keys.size(); ++k) {
            EXPECT_NE(values[k].text, "miss") << keys[k];
            hits += values[k].text == "hit";
        }
        return true;
    }));
    EXPECT_EQ(hits, int(keys.size()));
}

namespace {

// One item's values as plain data, kept past the parse that read them.
struct ItemValues {
    std::vector<SimdJsonScalar::Kind> kinds;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    bool operator==(const ItemValues&) const = default;
};

ItemValues copied(std::span<const SimdJsonScalar> values)
{
    ItemValues out;
    for (const SimdJsonScalar& v : values) {
        out.kinds.push_back(v.kind);
        out.numbers.push_back(v.number);
        out.texts.emplace_back(v.text);
    }
    return out;
}

} // namespace

TEST(SimdJsonParser, ReadsAPlainListAsItIsMetAndTheRestAsParseObject)
{
    static constexpr std::array<std::string_view, 3> keys = {"s", "n", "t"};
    // Plain lists in several layouts: the list anywhere among the members,
    // members in any order, indented or not, escapes, numbers of every
    // kind, a last member followed by spaces, an empty list.
    const QByteArray docs[] = {
        R"({"k": "valor", "v": [{"s": "a", "n": 1.5, "t": "hola"}, {"t": "b", "s": "c", "n": -2}], "o": {"x": [1, 2]}})",
        "{\n    \"v\": [\n        {\n            \"n\": 18446744073709551615,\n            \"s\": \"a\\\"b\\u00f1\",\n"
        "            \"t\": \"fin\\\\\"\n        },\n        {\n            \"n\": 0,\n            \"s\": \"\",\n"
        "            \"t\": \"\xc3\xb1 \\\" \\n\"\n        }\n    ],\n    \"k\": \"valor\"\n}\n",
        R"({"v":[{"n":1e10,"s":"x","t":"y","n":-0.25}],"k":"valor","k":"otro"})",
        R"({"k": "valor", "v": []})",
        // Zeros as other writers write them.
        R"({"k": "valor", "z": [0.0, -0e3], "v": [{"s": "a", "n": -0.0, "t": "b"}, {"s": "", "n": 0.000E-7, "t": ""}]})",
    };
    SimdJsonParser onDemand;
    SimdJsonParser whole;
    for (const QByteArray& doc : docs) {
        SCOPED_TRACE(doc.toStdString());
        const auto expectedRoot = whole.parseObject(doc);
        ASSERT_TRUE(expectedRoot);
        std::vector<ItemValues> expected;
        ASSERT_TRUE(expectedRoot->toObject().value("v").toArray().forEachObject(
            keys, [&](std::span<const SimdJsonScalar> values) { return expected.push_back(copied(values)), true; }));

        std::vector<ItemValues> read;
        const auto root = onDemand.parseObjectReadingList(doc, "v", keys, [&](std::span<const SimdJsonScalar> values) {
            read.push_back(copied(values));
            return true;
        });
        ASSERT_TRUE(root);
        EXPECT_EQ(read, expected);
        // The root holds every other member, as the whole parse reads them,
        // and not the list.
        EXPECT_TRUE(root->toObject().value("v").isUndefined());
        EXPECT_EQ(root->toObject().value("k").toString(), expectedRoot->toObject().value("k").toString());
        std::vector<QString> names;
        for (const auto& [name, value] : root->toObject().members())
            names.push_back(name);
        std::vector<QString> expectedNames;
        for (const auto& [name, value] : expectedRoot->toObject().members()) {
            if (name != u"v")
                expectedNames.push_back(name);
        }
        EXPECT_EQ(names, expectedNames);
    }
    // Texts with no escape are the document's own bytes; others are read
    // out of it.
    std::vector<ItemValues> read;
    ASSERT_TRUE(onDemand.parseObjectReadingList(docs[1], "v", keys, [&](std::span<const SimdJsonScalar> values) {
        return read.push_back(copied(values)), true;
    }));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].texts, (std::vector<std::string>{"a\"b\xc3\xb1", "", "fin\\"}));
    EXPECT_EQ(read[1].texts, (std::vector<std::string>{"", "", "\xc3\xb1 \" \n"}));
    EXPECT_EQ(read[0].numbers[1], 18446744073709551615.0);

    // Unpadded bytes are copied first.
    const QByteArray unpadded = QByteArray::fromRawData(docs[0].constData(), docs[0].size());
    int items = 0;
    EXPECT_TRUE(onDemand.parseObjectReadingList(unpadded, "v", keys, [&](auto) { return ++items > 0; }));
    EXPECT_EQ(items, 2);
}

TEST(SimdJsonParser, LeavesAnyListThatIsNotPlainToTheWholeParse)
{
    static constexpr std::array<std::string_view, 3> keys = {"s", "n", "t"};
    const auto doc = [](const char* list, const char* rest = R"("k": 1)") {
        return QByteArray("{") + rest + R"(, "v": )" + list + "}";
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no list", R"({"k": 1})"},
        {"the list twice", doc(R"([], "v": [])")},
        {"a list that is null", doc("null")},
        {"a list that is an object", doc(R"({"s": "a"})")},
        {"an item that is no object", doc(R"([{"s": "a"}, 1])")},
        {"an item with another key", doc(R"([{"s": "a", "x": 1}])")},
        {"an item with an escaped key", doc(R"([{"\u0073": "a"}])")},
        {"a true", doc(R"([{"s": true}])")},
        {"a null", doc(R"([{"s": null}])")},
        {"an array", doc(R"([{"s": [1]}])")},
        {"an object", doc(R"([{"s": {}}])")},
        {"a number too small for a double, read as zero", doc(R"([{"n": 1e-400}])")},
        {"a long number too small for a double", doc((R"([{"n": -0.)" + QByteArray(400, '0') + "1}]").constData())},
        {"a number too small for a double", doc(R"([{"n": 2e-324}])")},
        {"a number too large for a double", doc(R"([{"n": 1e400}])")},
        {"an integer beyond 64 bits", doc(R"([{"n": 99999999999999999999}])")},
        {"a broken number", doc(R"([{"n": 1.}])")},
        {"a broken literal", doc(R"([{"n": 1x}])")},
        {"a missing comma in an item", doc(R"([{"s": "a" "t": "b"}])")},
        {"a missing colon in an item", doc(R"([{"s" "a"}])")},
        {"a missing comma between items", doc(R"([{"s": "a"} {"s": "b"}])")},
        {"a list closed as an object", doc(R"([{"s": "a"}})")},
        {"an item closed as a list", doc(R"([{"s": "a"]])")},
        {"a lone surrogate", doc(R"([{"s": "\ud800"}])")},
        {"a bad escape", doc(R"([{"s": "\q"}])")},
        {"a tab in a text", doc("[{\"s\": \"a\tb\"}]")},
        {"bytes that are not UTF-8", doc("[{\"s\": \"\xff\"}]")},
        {"the list twice, once by an escaped key", doc(R"([], "\u0076": [])")},
        // simdjson skips a text followed by a colon as a key and its value:
        // an extra brace then makes up for the one the skip took.
        {"a text followed by a colon", doc(R"([{"s": "a": 1}}])")},
        {"a text at the root followed by a colon", R"({"v": [], "k": "a": {"b": 1}}})"},
        {"another member broken", doc("[]", R"("k": [1})")},
        {"another member with a bad literal", doc("[]", R"("k": tru)")},
        {"another member too small for a double", doc("[]", R"("k": [0.0, 1e-400])")},
        {"a missing comma at the root", R"({"k": 1 "v": []})"},
        {"a missing colon at the root", R"({"k" 1, "v": []})"},
        {"text after the root", doc("[]") + " x"},
        {"a second root", doc("[]") + " {}"},
        {"a root that is a list", "[]"},
        {"an unclosed root", R"({"v": [])"},
        {"nothing", ""},
    };
    SimdJsonParser parser;
    for (const auto& c : cases) {
        EXPECT_FALSE(parser.parseObjectReadingList(c.bytes, "v", keys, [](auto) { return true; })) << c.what;
        // The same parser reads the next document whole.
        EXPECT_TRUE(parser.parseObjectReadingList(doc(R"([{"s": "a"}])"), "v", keys, [](auto) { return true; }))
            << c.what;
    }
    // A list the caller refuses, at its second item.
    int calls = 0;
    EXPECT_FALSE(parser.parseObjectReadingList(doc(R"([{"s": "a"}, {"s": "b"}, {"s": "c"}])"), "v", keys,
                                               [&](auto) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}
