/*
 * Checks how MeetingSearch picks meetings for a question and builds the material quoted from them,
 * and how citation markers in a text become numbered sources. The retrieval tests make documents
 * by hand, pass them to `search` with a fixed present, and compare the ids, material, period and
 * count that come back. Ids are expected oldest first, whatever the input order or the scores. The
 * newest documents fill places that scoring ones leave free, so a test of scoring relies on an old
 * document that recency alone would not bring in. The citation tests need no documents, only the
 * set of known meeting ids.
 */
#include "SearchFixtures.h"

#include "platform/FakeLanguageServices.h"
#include "platform/FakeWordEmbeddings.h"

#include <gtest/gtest.h>

using namespace kavu;
using test::document;
using test::local;

namespace {

// A Wednesday at noon, fixed so that relative periods always resolve to the same dates. It is a
// local time, so it depends on the zone that SearchFixtures.h sets while initialising; that
// include must stay above this line.
const QDateTime kNow = test::local(2025, 6, 11, 12);

// Ids run d0, d1, ... with one meeting a day from 1 May 2025, so a higher number is a newer
// meeting. Keep `count` at 31 or less, or the day runs past the end of May and the date is
// invalid. The default minutes match none of the queries used here.
std::vector<MeetingSearch::Document> days(int count, const QString& minutes = QStringLiteral("nada"))
{
    std::vector<MeetingSearch::Document> out;
    for (int i = 0; i < count; ++i)
        out.push_back(document(QStringLiteral("d%1").arg(i), local(2025, 5, 1 + i, 10), minutes));
    return out;
}

TEST(Retrieval, FewDocumentsAllGoInOldestFirst)
{
    std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("b"), local(2025, 5, 2), QStringLiteral("dos")),
        document(QStringLiteral("c"), local(2025, 5, 3), QStringLiteral("tres")),
        document(QStringLiteral("a"), local(2025, 5, 1), QStringLiteral("uno")),
    };
    // No document contains the query word, yet all three go in: with so few there is nothing to
    // choose between. They are handed over as b, c, a to show that the result is sorted by date.
    const auto result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, documents, kNow);
    EXPECT_EQ(result.meetingIDs, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(result.material, QStringLiteral("### id: a\nuno\n\n### id: b\ndos\n\n### id: c\ntres"));
    EXPECT_EQ(result.searched, 3);
    EXPECT_FALSE(result.range);
}

TEST(Retrieval, ChoiceAmongManyDocuments)
{
    // 20 in scope, 2 scoring: those 2 and the 3 newest others.
    auto twenty = days(20);
    twenty[4].minutes = QStringLiteral("presupuesto");
    twenty[7].minutes = QStringLiteral("presupuesto");
    auto result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, twenty, kNow);
    // Both cases short of scoring documents come to five meetings, 2 + 3 here and 0 + 5 in the
    // last case, while scoring ones alone can take eight places.
    EXPECT_EQ(result.meetingIDs, (QStringList{"d4", "d7", "d17", "d18", "d19"}));
    EXPECT_EQ(result.searched, 20);

    // 11 scoring: the best 8, oldest first in the material.
    auto eleven = days(11);
    for (int i = 0; i < 11; ++i) {
        // The fewer other words, the higher the score: d0 best, d10 worst.
        eleven[size_t(i)].minutes = QStringLiteral("presupuesto") + QString(QStringLiteral(" relleno")).repeated(i);
    }
    result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, eleven, kNow);
    // The best eight are also the oldest eight. The newer d8, d9 and d10 score too but are left
    // out, so score decides before recency does.
    EXPECT_EQ(result.meetingIDs, (QStringList{"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"}));

    // 9 in scope, none scoring: the 5 newest.
    result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, days(9), kNow);
    EXPECT_EQ(result.meetingIDs, (QStringList{"d4", "d5", "d6", "d7", "d8"}));
}

TEST(Retrieval, PassagesInTranscriptOrderUnderTheirHeading)
{
    auto d = document(QStringLiteral("m"), local(2025, 5, 1), QStringLiteral("minutas"),
                      {QStringLiteral("cliente cliente cliente\n"), QStringLiteral("otra cosa\n"),
                       QStringLiteral("cliente\n"), QStringLiteral("cliente cliente\n"), QStringLiteral("cliente x\n"),
                       QStringLiteral("cliente cliente cliente cliente\n")});
    // Its minutes match but its only window does not, so it must appear without the passages
    // heading.
    auto quiet = document(QStringLiteral("q"), local(2025, 5, 2), QStringLiteral("cliente"), {QStringLiteral("nada\n")});
    // The windows hold the word 3, 0, 1, 2, 1 and 4 times, so 2 and 4 lose their place with one
    // match each. Every window text ends in its own newline, which is why the gap marks stand on
    // lines of their own and the first part ends with an extra line break.
    const auto result = MeetingSearch::search(QStringLiteral("cliente"), std::nullopt, {d, quiet}, kNow);
    // Five windows match; the best three by tf are 5, 0 and 3, shown in that
    // transcript order: 0, 3, 5.
    EXPECT_EQ(result.material,
              QStringLiteral("### id: m\nminutas\nFragmentos de la transcripción:\n"
                             "cliente cliente cliente\n…\ncliente cliente\n…\ncliente cliente cliente cliente\n"
                             "\n\n### id: q\ncliente"));
}

TEST(Retrieval, MaterialLimitSkipsWholeParts)
{
    // The sizes are chosen around the material limit: the first is over it alone, while the second
    // fits once but not twice.
    const QString huge(130000, u'x');
    const QString large(70000, u'y');

    // A first part over the limit is still taken, alone.
    auto first = days(2);
    first[0].minutes = QStringLiteral("presupuesto ") + huge;
    auto result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, first, kNow);
    // With two documents both would normally go in, so d1 is missing only because d0 has used up
    // the room.
    EXPECT_EQ(result.meetingIDs, QStringList{"d0"});

    // A later large part is skipped while a smaller one after it goes in.
    auto later = days(3);
    // The run of y counts as one long word, so the three texts have 2 matches in 3 words, 1 in 2
    // and 1 in 6, which gives the order d0, d1, d2.
    later[0].minutes = QStringLiteral("presupuesto presupuesto ") + large; // best
    later[1].minutes = QStringLiteral("presupuesto ") + large;             // would overflow
    later[2].minutes = QStringLiteral("presupuesto relleno relleno relleno relleno relleno"); // third
    result = MeetingSearch::search(QStringLiteral("presupuesto"), std::nullopt, later, kNow);
    // Stopping at the first part that does not fit would lose d2 as well; the search has to go on
    // past d1.
    EXPECT_EQ(result.meetingIDs, (QStringList{"d0", "d2"}));
    EXPECT_FALSE(result.material.contains(QStringLiteral("### id: d1")));
}

TEST(Retrieval, PeriodsOfTheQuestionAndTheEarlierOne)
{
    std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("feb"), local(2025, 2, 10), QStringLiteral("ventas")),
        document(QStringLiteral("mar1"), local(2025, 3, 5), QStringLiteral("equipo")),
        document(QStringLiteral("mar2"), local(2025, 3, 25), QStringLiteral("cliente")),
    };
    // Both bounds are local midnights. Clocks go forward in Madrid on 30 March 2025, so this month
    // is an hour short of 31 full days and cannot be computed by adding hours.
    const DateInterval march{local(2025, 3, 1), local(2025, 4, 1)};

    // A follow-up without a period of its own keeps the earlier one.
    auto result = MeetingSearch::search(QStringLiteral("¿y qué más?"), QStringLiteral("¿qué pasó en marzo?"),
                                        documents, kNow);
    EXPECT_EQ(result.range, march);
    EXPECT_EQ(result.meetingIDs, (QStringList{"mar1", "mar2"}));
    // The count covers all the documents given, not just the two inside the period.
    EXPECT_EQ(result.searched, 3);

    // Its own period wins over the earlier one.
    result = MeetingSearch::search(QStringLiteral("¿y en febrero?"), QStringLiteral("¿qué pasó en marzo?"), documents,
                                   kNow);
    EXPECT_EQ(result.meetingIDs, QStringList{"feb"});

    // A period with no meeting in it searches everything and is still reported.
    result = MeetingSearch::search(QStringLiteral("¿Qué pasó la semana pasada?"), std::nullopt, documents, kNow);
    // The present is Wednesday 11 June, whose week starts on Monday the 9th, so last week runs
    // from Monday the 2nd up to that midnight.
    EXPECT_EQ(result.range, (DateInterval{local(2025, 6, 2), local(2025, 6, 9)}));
    EXPECT_EQ(result.meetingIDs, (QStringList{"feb", "mar1", "mar2"}));
}

TEST(Retrieval, EarlierQuestionAndDatesWeighTheQuery)
{
    // 9 documents so only scoring ones lead; the earlier question's terms
    // (0.4) rank below the question's own (1.0).
    auto documents = days(9);
    documents[2].minutes = QStringLiteral("ventas");
    documents[6].minutes = QStringLiteral("equipo");
    documents[3].minutes = QStringLiteral("2024 resultados");
    auto result = MeetingSearch::search(QStringLiteral("equipo"), QStringLiteral("ventas"), documents, kNow);
    // The five newest are d4 to d8, so d2 can get in only by scoring on the earlier question's
    // word. The same goes for d3 below.
    EXPECT_TRUE(result.meetingIDs.contains(QStringLiteral("d2")));
    EXPECT_TRUE(result.meetingIDs.contains(QStringLiteral("d6")));
    // Numbers stay in the question's query here.
    result = MeetingSearch::search(QStringLiteral("resultados de 2024"), std::nullopt, documents, kNow);
    EXPECT_TRUE(result.meetingIDs.contains(QStringLiteral("d3")));
    EXPECT_TRUE(MeetingSearch::search(QStringLiteral("x"), std::nullopt, {}, kNow).material.isEmpty());
}

TEST(Retrieval, NeighbourWordsFromAFakeEmbedding)
{
    FakeLanguageServices languages;
    languages.language = QStringLiteral("en");
    FakeWordEmbeddings embeddings;
    auto english = std::make_shared<FakeWordEmbeddings::Embedding>();
    // The rows are not sorted by distance. Four neighbours are asked for and the first four rows
    // come back, so "money" is left out although it is the nearest.
    english->table[QStringLiteral("budget")] = {{QStringLiteral("costs"), 0.3},
                                                {QStringLiteral("far"), 1.0},        // not below 1.0
                                                {QStringLiteral("budgets"), 0.4},    // the text's own term
                                                {QStringLiteral("the plan"), 0.5},   // "the" is a stopword
                                                {QStringLiteral("money"), 0.2}};     // fifth: never returned
    // Pieces are lower-cased with their accents kept.
    english->table[QStringLiteral("éxito")] = {{QStringLiteral("success"), 0.2}};
    embeddings.models.insert(QStringLiteral("en"), english);

    const QStringList found = MeetingSearch::synonyms(QStringLiteral("The budget of the team, Éxito"), languages, embeddings);
    // The results are stems, not words: "costs" gives "cost" and "success" gives "succes".
    // "budgets" shares its stem with "budget", already in the text, and "team" has no row in the
    // table.
    EXPECT_EQ(found, (QStringList{"cost", "plan", "succes"}));
    // The model is fetched once for the text, although three words are looked up in it.
    EXPECT_EQ(embeddings.languages, std::vector<QString>{"en"});
    // Pieces of 4 characters or more that are no stopword, 4 neighbours each.
    const std::vector<std::pair<QString, int>> asked = {{"budget", 4}, {"team", 4}, {QStringLiteral("éxito"), 4}};
    EXPECT_EQ(english->asked, asked);

    // Unknown language falls back to Spanish; no Spanish model gives nothing.
    languages.language = std::nullopt;
    EXPECT_TRUE(MeetingSearch::synonyms(QStringLiteral("presupuesto"), languages, embeddings).isEmpty());
    EXPECT_EQ(embeddings.languages.back(), "es");
    // The system has no word vectors.
    EXPECT_TRUE(MeetingSearch::synonyms(QStringLiteral("presupuesto anual")).isEmpty());

    // Neighbour words weigh into the search.
    auto documents = days(9);
    documents[1].minutes = QStringLiteral("costs");
    // Set back from no language; otherwise the search would ask for the Spanish model, which is
    // not there, and find no neighbours.
    languages.language = QStringLiteral("en");
    const auto result = MeetingSearch::search(QStringLiteral("budget"), std::nullopt, documents, kNow, languages, embeddings);
    EXPECT_TRUE(result.meetingIDs.contains(QStringLiteral("d1")));
    // d1 holds only "costs", a neighbour of "budget", and is too old to come in by date. It takes
    // one place and the four newest take the rest. Without the fakes, the same search below leaves
    // it out.
    EXPECT_EQ(result.meetingIDs.size(), 5);
    EXPECT_FALSE(MeetingSearch::search(QStringLiteral("budget"), std::nullopt, documents, kNow)
                     .meetingIDs.contains(QStringLiteral("d1")));
}

// `sources` is in the order of the numbers in the text: the entry at index 0 is cited as [1].
struct CitationCase {
    const char* text;
    const char* expected;
    std::vector<MeetingSearch::Citation> sources;
};

TEST(Citations, MarkersBecomeNumbers)
{
    const QSet<QString> known = {QStringLiteral("m1"), QStringLiteral("m-2_b")};
    // Numbers follow first appearance, and a repeated marker reuses its number; the same meeting
    // with and without a time makes two sources. A marker with an unknown id is removed along with
    // the space before it, but at the very end of the text that space stays. Times become seconds,
    // so 1:02:03 is 3600 + 120 + 3 = 3723. A marker with a malformed time or id is left as
    // written, even when its meeting is known.
    const CitationCase cases[] = {
        {"Se acordó el plan [[m1]].", "Se acordó el plan [1].", {{"m1", std::nullopt}}},
        {"Se acordó el plan [[zz]].", "Se acordó el plan.", {}},
        {"a [[zz]] b", "a b", {}},
        {"a [[zz]], b [[zz]]", "a, b ", {}},
        {"a [[zz]]", "a ", {}},
        {"[[m1@12:34]] x [[m1]] y [[m1@12:34]]", "[1] x [2] y [1]", {{"m1", 754}, {"m1", std::nullopt}}},
        {"[[m-2_b@1:02:03]] [[m1@05:00]]", "[1] [2]", {{"m-2_b", 3723}, {"m1", 300}}},
        {"[[m1@123:45]] y [[m1@1:2]]", "[[m1@123:45]] y [[m1@1:2]]", {}},
        {"[[m1@1:02:03:04]] [m1] [[m 1]]", "[[m1@1:02:03:04]] [m1] [[m 1]]", {}},
        {"sin marcas", "sin marcas", {}},
    };
    for (const CitationCase& c : cases) {
        const auto cited = MeetingSearch::citations(QString::fromUtf8(c.text), known);
        EXPECT_EQ(cited.text, QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(cited.sources, c.sources) << c.text;
    }
    // Equal citations hash alike; a time makes another citation.
    const MeetingSearch::Citation plain{QStringLiteral("m1"), std::nullopt};
    // Zero seconds is still a time, so a citation of the very start must differ from one with no
    // time at all.
    const MeetingSearch::Citation timed{QStringLiteral("m1"), 0.0};
    EXPECT_NE(plain, timed);
    EXPECT_EQ(QSet<MeetingSearch::Citation>({plain, plain, timed}).size(), 2);
}

TEST(Citations, Seconds)
{
    EXPECT_EQ(MeetingSearch::seconds(QStringLiteral("12:34")), 754);
    EXPECT_EQ(MeetingSearch::seconds(QStringLiteral("1:02:03")), 3723);
    EXPECT_EQ(MeetingSearch::seconds(QStringLiteral("75")), std::nullopt);
    // Only one readable piece, the 5, is left, and like "75" above a single number is not a time.
    EXPECT_EQ(MeetingSearch::seconds(QStringLiteral("::5:")), std::nullopt);
    // Dropping the middle piece leaves 1:30, read as minutes and seconds: 60 + 30 = 90, not an
    // hour and 30 seconds.
    EXPECT_EQ(MeetingSearch::seconds(QStringLiteral("1:xx:30")), 90); // unreadable pieces are dropped
    EXPECT_EQ(MeetingSearch::seconds(QString()), std::nullopt);
}

} // namespace
