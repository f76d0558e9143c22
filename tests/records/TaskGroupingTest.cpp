#include "records/TaskGrouping.h"

#include "platform/FakeLanguageServices.h"
#include "records/TaskWords.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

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

namespace {

// The rule as written, pair by pair, with nothing computed ahead: what the
// grouping must give whatever it does to be quick.
QString referenceOwnerKey(const ActionItem& item)
{
    if (item.isMine)
        return QStringLiteral("\u0001me");
    QString owner = item.owner.value_or(QString());
    while (owner.startsWith(u'('))
        owner.remove(0, 1);
    if (owner.isEmpty())
        return item.owner.value_or(QString()).toLower();
    owner = owner.section(u'(', 0, 0);
    while (owner.startsWith(u' ') || owner.startsWith(u'\t'))
        owner.remove(0, 1);
    while (owner.endsWith(u' ') || owner.endsWith(u'\t'))
        owner.chop(1);
    return owner.toLower();
}

bool referenceSame(const ActionItem& h, const ActionItem& i, const QSet<QString>& notSame, const QSet<QString>& sameAs,
                   const LanguageServices& services)
{
    if (h.key == i.key)
        return false;
    const QString pair = TaskGrouping::pairKey(h.key, i.key);
    if (notSame.contains(pair))
        return false;
    if (sameAs.contains(pair))
        return true;
    if (referenceOwnerKey(h) != referenceOwnerKey(i))
        return false;
    if (std::llabs(h.meetingDate.msecsTo(i.meetingDate)) > 1209600LL * 1000)
        return false;
    const QSet<QString> a = taskWords(h.text);
    const QSet<QString> b = taskWords(i.text);
    const qsizetype either = QSet<QString>(a).unite(b).size();
    if (either == 0)
        return false;
    const double j = double(QSet<QString>(a).intersect(b).size()) / double(either);
    if (j < 0.35)
        return false;
    if (const auto language = services.dominantLanguage(h.text + u' ' + i.text)) {
        if (const auto model = services.sentenceEmbedding(*language)) {
            const double d = model->distance(h.text, i.text);
            if (std::isfinite(d))
                return d <= 0.73;
        }
    }
    return j >= 0.6;
}

std::vector<TaskGrouping::Group> referenceGroups(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                                 const QSet<QString>& sameAs, const LanguageServices& services)
{
    std::vector<TaskGrouping::Group> groups;
    for (const ActionItem& item : items) {
        auto head = std::find_if(groups.begin(), groups.end(), [&](const TaskGrouping::Group& g) {
            return referenceSame(g.head, item, notSame, sameAs, services);
        });
        if (head == groups.end())
            groups.push_back({item, {}});
        else
            head->others.push_back(item);
    }
    return groups;
}

// A language and a distance that depend on the texts, so that every branch
// of the model rules is taken: no language, a language without a model, and
// a model that answers near, far or not a number.
class TextDependentLanguages final : public LanguageServices {
public:
    class Embedding final : public SentenceEmbedding {
    public:
        double distance(const QString& a, const QString& b) const override
        {
            const size_t h = qHash(a) * 31 + qHash(b);
            if (h % 7 == 0)
                return std::numeric_limits<double>::quiet_NaN();
            return double(h % 100) / 100.0 * 1.4; // 0 to 1.386, around the 0.73 line
        }
    };

    std::optional<QString> dominantLanguage(const QString& text) const override
    {
        switch (qHash(text) % 3) {
        case 0: return std::nullopt;
        case 1: return QStringLiteral("es");
        default: return QStringLiteral("en");
        }
    }
    std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString& code) const override
    {
        return code == QStringLiteral("es") ? m_model : nullptr;
    }

private:
    std::shared_ptr<const SentenceEmbedding> m_model = std::make_shared<Embedding>();
};

// To-dos that repeat each other in many ways: shared and accented words,
// words too short to count, one key in two meetings' lines, owners that
// share a key or not, dates around the fourteen-day line, no date at all,
// a "⇄" inside a text, and marks on some of their pairs.
struct GeneratedSet {
    std::vector<ActionItem> items;
    QSet<QString> notSame;
    QSet<QString> sameAs;
};

GeneratedSet generatedSet(unsigned seed, int count)
{
    static const QStringList words = {
        QStringLiteral("enviar"), QStringLiteral("informe"), QStringLiteral("presupuesto"), QStringLiteral("cliente"),
        QStringLiteral("revisar"), QStringLiteral("reunión"), QStringLiteral("reunion"), QStringLiteral("Reunión"),
        QStringLiteral("contrato"), QStringLiteral("año"), QStringLiteral("2025"), QStringLiteral("ok"),
        QStringLiteral("a"), QStringLiteral("la"), QStringLiteral("de"), QStringLiteral("x\u21C4y"),
        QStringLiteral("llamar"), QStringLiteral("proveedor"), QStringLiteral("e\u0301xito"), QStringLiteral("éxito"),
    };
    static const std::vector<std::optional<QString>> owners = {
        std::nullopt, QString(), QStringLiteral("  "), QStringLiteral("Ana"), QStringLiteral("ana (Ventas)"),
        QStringLiteral("ANA"), QStringLiteral("("), QStringLiteral("((Luis"), QStringLiteral("Luis"),
        QStringLiteral("\tBerta (Ventas)"), QStringLiteral("berta"),
    };
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    GeneratedSet set;
    for (int n = 0; n < count; ++n) {
        QStringList text;
        const int length = 1 + pick(5);
        for (int w = 0; w < length; ++w)
            text << words[pick(int(words.size()))];
        const QString meeting = QStringLiteral("m%1").arg(pick(6));
        const int day = pick(40) - 20;
        const qint64 seconds = pick(5) == 0 ? 0 : pick(3) - 1; // often exactly on a day
        ActionItem i = item(meeting, text.join(pick(2) ? QStringLiteral(" ") : QStringLiteral(", ")),
                            owners[size_t(pick(int(owners.size())))], day * kDay + seconds, pick(6) == 0);
        if (pick(25) == 0)
            i.meetingDate = QDateTime();
        set.items.push_back(i);
    }
    for (int m = 0; m < count / 4; ++m) {
        const QString a = set.items[size_t(pick(count))].key;
        const QString b = set.items[size_t(pick(count))].key;
        (pick(2) ? set.notSame : set.sameAs).insert(pick(2) ? TaskGrouping::pairKey(a, b) : TaskGrouping::pairKey(b, a));
    }
    set.sameAs.insert(QStringLiteral("m9|nada\u21C4m8|otra"));
    return set;
}

} // namespace

TEST(TaskGrouping, GivesExactlyTheGroupsOfThePairRuleOnAGeneratedSet)
{
    TaskGrouping::clearCache();
    TextDependentLanguages textLanguages;
    FakeLanguageServices spanishWithoutModel;
    spanishWithoutModel.language = QStringLiteral("es");
    // Services that say they have no model at all are never asked for a
    // language, and must group as those that look and find none.
    FakeLanguageServices withoutModels;
    withoutModels.language = QStringLiteral("es");
    withoutModels.embeddings = false;
    const std::vector<std::pair<const char*, const LanguageServices*>> services = {
        {"no language", &noLanguage()}, {"language without model", &spanishWithoutModel},
        {"no model at all", &withoutModels}, {"text-dependent model", &textLanguages}};
    size_t joined = 0;
    size_t heads = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const GeneratedSet set = generatedSet(seed, 150);
        for (const auto& [name, language] : services) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << name);
            const auto expected = referenceGroups(set.items, set.notSame, set.sameAs, *language);
            const int asked = withoutModels.languageCalls;
            EXPECT_EQ(TaskGrouping::groups(set.items, set.notSame, set.sameAs, *language), expected);
            if (language == &withoutModels) {
                EXPECT_EQ(withoutModels.languageCalls, asked);
            }
            heads += expected.size();
            for (const auto& g : expected)
                joined += g.others.size();
        }
    }
    // The sets are only a check when the rule both joins and keeps apart.
    EXPECT_GT(joined, 300u);
    EXPECT_GT(heads, 3000u);
}

TEST(TaskGrouping, WordsOnOneBitStillCountEachOnce)
{
    // One word per item numbers the words in order, so the 129th word
    // ("alfa") falls on the first one's bit: the two last to-dos share two
    // words that cover one bit, and are the same to-do.
    std::vector<ActionItem> items;
    for (int n = 0; n < 128; ++n)
        items.push_back(item(QStringLiteral("f%1").arg(n), QStringLiteral("pal%1").arg(n, 3, 10, QChar(u'0')), "Ana"));
    items.push_back(item("m1", "pal000 alfa", "Ana"));
    items.push_back(item("m2", "alfa, pal000", "Ana", kDay));
    const auto groups = TaskGrouping::groups(items, {}, {}, noLanguage());
    ASSERT_EQ(groups.size(), 129u);
    EXPECT_EQ(groups.back().head.meetingID, QStringLiteral("m1"));
    ASSERT_EQ(groups.back().others.size(), 1u);
    EXPECT_EQ(groups.back().others.front().meetingID, QStringLiteral("m2"));
}

TEST(TaskGrouping, GivesTheGroupsOfThePairRuleOverManyWords)
{
    // Hundreds of words, many of them on one bit, in short to-dos that are
    // often said again in another meeting.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    std::vector<ActionItem> items;
    for (int n = 0; n < 200; ++n) {
        QStringList text;
        const int length = 1 + pick(4);
        for (int w = 0; w < length; ++w)
            text << QStringLiteral("pal%1").arg(pick(300));
        items.push_back(item(QStringLiteral("m%1").arg(n), text.join(u' '), "Ana", pick(30) * kDay));
        if (pick(2) == 0) {
            if (pick(2) == 0)
                text << QStringLiteral("pal%1").arg(pick(300));
            items.push_back(item(QStringLiteral("r%1").arg(n), text.join(u' '), "Ana", pick(30) * kDay));
        }
    }
    const auto expected = referenceGroups(items, {}, {}, noLanguage());
    EXPECT_EQ(TaskGrouping::groups(items, {}, {}, noLanguage()), expected);
    size_t joined = 0;
    for (const auto& g : expected)
        joined += g.others.size();
    EXPECT_GT(joined, 30u);
}
