#include "foundation/JsonReader.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace kavu;

namespace {
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
}

TEST(JsonReader, TellsAbsentNullAndPresentApart)
{
    JsonObjectReader r(parse(R"({"a": null, "b": 1})"), "doc");
    EXPECT_EQ(r.presence("a"), JsonObjectReader::Presence::Null);
    EXPECT_EQ(r.presence("b"), JsonObjectReader::Presence::Present);
    EXPECT_EQ(r.presence("c"), JsonObjectReader::Presence::Absent);
}

TEST(JsonReader, RequiredFailsOnMissingNullAndWrongType)
{
    for (const char* json : {R"({})", R"({"k": null})", R"({"k": 3})", R"({"k": ["x"]})"}) {
        JsonObjectReader r(parse(json), "doc");
        r.requiredString("k");
        ASSERT_FALSE(r.ok()) << json;
        EXPECT_TRUE(r.error()->message.contains("\"k\"")) << r.error()->message.toStdString();
    }
    JsonObjectReader good(parse(R"({"k": "v"})"), "doc");
    EXPECT_EQ(good.requiredString("k"), "v");
    EXPECT_TRUE(good.ok());
}

TEST(JsonReader, OptionalTreatsNullAsAbsentButRefusesWrongType)
{
    JsonObjectReader r(parse(R"({"a": null, "b": "x"})"), "doc");
    EXPECT_FALSE(r.optionalString("a").has_value());
    EXPECT_FALSE(r.optionalString("missing").has_value());
    EXPECT_EQ(r.optionalString("b"), QString("x"));
    EXPECT_TRUE(r.ok());
    r.optionalBool("b");
    EXPECT_FALSE(r.ok());
}

TEST(JsonReader, FirstErrorIsKept)
{
    JsonObjectReader r(parse(R"({"a": 1, "b": 2})"), "doc");
    r.requiredString("a");
    r.requiredString("b");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("\"a\""));
}

TEST(JsonReader, WholeNumbers)
{
    JsonObjectReader r(parse(R"({"big": 9007199254740993, "frac": 1.5, "neg": -4})"), "doc");
    EXPECT_EQ(r.requiredInt64("big"), 9007199254740993LL);
    EXPECT_EQ(r.requiredInt64("neg"), -4);
    EXPECT_TRUE(r.ok());
    r.requiredInt64("frac");
    EXPECT_FALSE(r.ok());
}

TEST(JsonReader, FloatsBeyondTheirRangeFail)
{
    JsonObjectReader r(parse(R"({"max": 3.4028234663852886e38, "small": -0.82, "big": 1e39, "negbig": -1e39})"), "doc");
    EXPECT_EQ(r.requiredFloat("max"), std::numeric_limits<float>::max());
    EXPECT_EQ(r.requiredFloat("small"), -0.82f);
    EXPECT_TRUE(r.ok());
    r.requiredFloat("big");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("\"big\""));
    EXPECT_TRUE(r.error()->message.contains("32-bit float"));

    for (const char* text : {"[1e39]", "[-1e39]", "[1e308]"}) {
        const QJsonValue value = QJsonDocument::fromJson(text).array().at(0);
        EXPECT_FALSE(decodeJsonFloat(value)) << text;
    }
    EXPECT_EQ(decodeJsonFloat(QJsonValue(0.5)), 0.5f);
    EXPECT_FALSE(decodeJsonFloat(QJsonValue(QStringLiteral("0.5"))));
}

TEST(JsonReader, ListElementFailureFailsTheList)
{
    JsonObjectReader r(parse(R"({"l": ["a", 2]})"), "doc");
    const auto list = r.requiredList<QString>("l", decodeJsonString);
    EXPECT_TRUE(list.empty());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error()->message.contains("element 1"));
}

TEST(JsonReader, DatesMustBeIso)
{
    JsonObjectReader r(parse(R"({"d": "2026-01-02T03:04:05Z", "bad": "02/01/2026"})"), "doc");
    EXPECT_TRUE(r.requiredDate("d").isValid());
    EXPECT_TRUE(r.ok());
    r.optionalDate("bad");
    EXPECT_FALSE(r.ok());
}
