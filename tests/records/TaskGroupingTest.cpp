#include "records/TaskGrouping.h"

#include "platform/FakeLanguageServices.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace kavu;

namespace {

const QDateTime kDay0(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::UTC);

ActionItem item(const QString& meetingID, const QString& text, std::optional<QString> owner, qint64 dayOffsetSecs = 0,
                bool mine = false)
{
    ActionItem i;
    i.meetingID = meetingID;
    i.key = ActionItem::taskKey(meetingID, text);
    i.text = text;
    i.owner = std::move(owner);
    i.isMine = mine;
    i.meetingDate = kDay0.addSecs(dayOffsetSecs);
    return i;
}

constexpr qint64 kDay = 86400;

// No language found: every pair falls back to the 0.6 overlap rule.
FakeLanguageServices& noLanguage()
{
    static FakeLanguageServices services;
    return services;
}

std::vector<size_t> shape(const std::vector<TaskGrouping::Group>& groups)
{
    std::vector<size_t> out;
    for (const auto& g : groups)
        out.push_back(g.others.size());
    return out;
}

} // namespace

TEST(TaskGrouping, PairKeyIsOrderFree)
{
    EXPECT_EQ(TaskGrouping::pairKey(QStringLiteral("b|x"), QStringLiteral("a|y")), QStringLiteral("a|y\u21C4b|x"));
    EXPECT_EQ(TaskGrouping::pairKey(QStringLiteral("a|y"), QStringLiteral("b|x")), QStringLiteral("a|y\u21C4b|x"));
    // Code point order, not UTF-16 order: U+1F600 sorts after U+FF5E.
    EXPECT_EQ(TaskGrouping::pairKey(QStringLiteral("\U0001F600"), QStringLiteral("\uFF5E")), QStringLiteral("\uFF5E\u21C4\U0001F600"));
}

TEST(TaskGrouping, EmptyAndSingleLists)
{
    EXPECT_TRUE(TaskGrouping::groups({}, {}, {}, noLanguage()).empty());
    const auto one = TaskGrouping::groups({item("m1", "Enviar el informe", "Ana")}, {}, {}, noLanguage());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].others.empty());
    EXPECT_EQ(one[0].id(), one[0].head.id());
}

TEST(TaskGrouping, OwnerDateAndOverlapRules)
{
    const ActionItem head = item("m1", "Enviar el informe", "Berta (Ventas)");
    // Overlap 2/3 with the same owner key ten days later: grouped.
    const ActionItem close = item("m2", "enviar el informe trimestral", "berta", 10 * kDay);
    EXPECT_EQ(shape(TaskGrouping::groups({head, close}, {}, {}, noLanguage())), std::vector<size_t>({1}));
    // Exactly fourteen days is still close; a second more is not.
    EXPECT_EQ(shape(TaskGrouping::groups({head, item("m2", "Enviar el informe trimestral", "BERTA", 14 * kDay)}, {}, {}, noLanguage())),
              std::vector<size_t>({1}));
    EXPECT_EQ(shape(TaskGrouping::groups({head, item("m2", "Enviar el informe trimestral", "berta", -14 * kDay - 1)}, {}, {}, noLanguage())),
              std::vector<size_t>({0, 0}));
    EXPECT_EQ(shape(TaskGrouping::groups({head, item("m2", "Enviar el informe trimestral", "berta", 15 * kDay)}, {}, {}, noLanguage())),
              std::vector<size_t>({0, 0}));
    // Another owner, or the user's own against someone else's: never.
    EXPECT_EQ(shape(TaskGrouping::groups({head, item("m2", "Enviar el informe", "Luis", kDay)}, {}, {}, noLanguage())),
              std::vector<size_t>({0, 0}));
    EXPECT_EQ(shape(TaskGrouping::groups({item("m1", "Enviar el informe", "Yo", 0, true), item("m2", "Enviar el informe", "Yo", kDay)},
                                         {}, {}, noLanguage())),
              std::vector<size_t>({0, 0}));
    // All of the user's own items share one owner key, whatever the text.
    EXPECT_EQ(shape(TaskGrouping::groups({item("m1", "Enviar el informe", "Yo", 0, true), item("m2", "Enviar el informe", "Ana", kDay, true)},
                                         {}, {}, noLanguage())),
              std::vector<size_t>({1}));
    // No owner and an owner of only spaces share the empty key.
    EXPECT_EQ(shape(TaskGrouping::groups({item("m1", "Enviar el informe", std::nullopt), item("m2", "Enviar el informe", "  ", kDay)},
                                         {}, {}, noLanguage())),
              std::vector<size_t>({1}));
    // Texts without a word of three characters are never grouped.
    EXPECT_EQ(shape(TaskGrouping::groups({item("m1", "Ir a la", "Ana"), item("m2", "ir a la", "Ana", kDay)}, {}, {}, noLanguage())),
              std::vector<size_t>({0, 0}));
}

TEST(TaskGrouping, MarksOverruleEverythingButTheSameKey)
{
    const ActionItem a = item("m1", "Enviar el informe", "Ana");
    const ActionItem b = item("m2", "Llamar a Luis", "Pedro", 90 * kDay);
    const QString pair = TaskGrouping::pairKey(a.key, b.key);
    EXPECT_EQ(shape(TaskGrouping::groups({a, b}, {}, {pair}, noLanguage())), std::vector<size_t>({1}));

    const ActionItem twin = item("m2", "Enviar el informe", "Ana", kDay);
    const QString twinPair = TaskGrouping::pairKey(a.key, twin.key);
    EXPECT_EQ(shape(TaskGrouping::groups({a, twin}, {twinPair}, {}, noLanguage())), std::vector<size_t>({0, 0}));
    // Not-same wins over same.
    EXPECT_EQ(shape(TaskGrouping::groups({a, twin}, {twinPair}, {twinPair}, noLanguage())), std::vector<size_t>({0, 0}));

    // One key twice (two owners of one line) never groups, even when marked.
    const ActionItem sameKey = item("m1", "Enviar el informe", "Legal");
    EXPECT_EQ(shape(TaskGrouping::groups({a, sameKey}, {}, {TaskGrouping::pairKey(a.key, a.key)}, noLanguage())),
              std::vector<size_t>({0, 0}));
}

TEST(TaskGrouping, ItemJoinsTheFirstHeadThatPasses)
{
    const ActionItem first = item("m1", "Revisar contrato proveedor anual", "Ana");
    const ActionItem second = item("m2", "Revisar contrato proveedor", "Ana", kDay); // joins first (3/4)
    const ActionItem third = item("m3", "Firmar contrato proveedor", "Ana", kDay); // 2/5 with first: a head
    const ActionItem fourth = item("m4", "Firmar contrato proveedor anual", "Ana", 2 * kDay);
    // fourth overlaps first by 3/5 = 0.6 and is taken there, though third
    // (3/4) is closer.
    const auto groups = TaskGrouping::groups({first, second, third, fourth}, {}, {}, noLanguage());
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].others.size(), 2u);
    EXPECT_EQ(groups[0].others[1].meetingID, QStringLiteral("m4"));
    EXPECT_TRUE(groups[1].others.empty());
}

TEST(TaskGrouping, OverlapThresholdsWithoutALanguage)
{
    struct Case { QString a; QString b; bool grouped; };
    const std::vector<Case> cases = {
        {QStringLiteral("alfa beta gamma"), QStringLiteral("alfa beta delta"), false},             // 2/4 = 0.5
        {QStringLiteral("alfa beta gamma delta"), QStringLiteral("alfa beta gamma eta"), true},    // 3/5 = 0.6
        // Diacritics stay: "reunión" and "reunion" differ, 2/4 = 0.5.
        {QStringLiteral("Reunión semanal ventas"), QStringLiteral("reunion semanal ventas"), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto groups = TaskGrouping::groups({item("m1", cases[i].a, "Ana"), item("m2", cases[i].b, "Ana", kDay)}, {}, {}, noLanguage());
        EXPECT_EQ(groups.size() == 1, cases[i].grouped) << cases[i].a.toStdString();
    }
}

TEST(TaskGrouping, DistanceDecidesWhenAModelExists)
{
    TaskGrouping::clearCache();
    FakeLanguageServices services;
    services.language = QStringLiteral("es");
    auto model = std::make_shared<FakeLanguageServices::Embedding>();
    services.models.insert(QStringLiteral("es"), model);

    // Overlap exactly 0.35 (7/20) reaches the model.
    QStringList shared, onlyA, onlyB;
    for (int i = 0; i < 7; ++i)
        shared << QStringLiteral("comun%1").arg(QChar(u'a' + i));
    for (int i = 0; i < 6; ++i) {
        onlyA << QStringLiteral("primero%1").arg(QChar(u'a' + i));
        onlyB << QStringLiteral("segundo%1").arg(QChar(u'a' + i));
    }
    onlyA << QStringLiteral("primeroz");
    const QString a = (shared + onlyA).join(u' ');
    const QString b = (shared + onlyB).join(u' ');

    auto grouped = [&](double distance) {
        model->distances[{a, b}] = distance;
        return TaskGrouping::groups({item("m1", a, "Ana"), item("m2", b, "Ana", kDay)}, {}, {}, services).size() == 1;
    };
    EXPECT_TRUE(grouped(0.73));
    EXPECT_FALSE(grouped(0.7300001));
    EXPECT_TRUE(grouped(0.1));
    // A distance that is not finite falls back to the overlap rule (0.35 < 0.6).
    EXPECT_FALSE(grouped(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(grouped(std::numeric_limits<double>::infinity()));
    // The model was loaded once and kept.
    EXPECT_EQ(services.modelLoads, 1);

    // Below 0.35 the language is never asked.
    const int calls = services.languageCalls;
    TaskGrouping::groups({item("m1", "alfa beta gamma", "Ana"), item("m2", "delta eta zeta", "Ana", kDay)}, {}, {}, services);
    EXPECT_EQ(services.languageCalls, calls);
}

TEST(TaskGrouping, MissingModelIsAskedForAgain)
{
    TaskGrouping::clearCache();
    FakeLanguageServices services;
    services.language = QStringLiteral("en");
    const std::vector<ActionItem> items = {item("m1", "alfa beta gamma delta", "Ana"), item("m2", "alfa beta gamma eta", "Ana", kDay)};
    EXPECT_EQ(TaskGrouping::groups(items, {}, {}, services).size(), 1u); // fallback 0.6
    TaskGrouping::groups(items, {}, {}, services);
    EXPECT_EQ(services.modelLoads, 2);
}
