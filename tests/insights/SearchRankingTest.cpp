#include "SearchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kavu;
using test::document;
using test::local;

namespace {

// BM25 part of one field, written out with k1 = 1.2 and b = 0.75.
double part(double idf, double weight, double tf, double dl, double average)
{
    return idf * weight * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * dl / average));
}

TEST(SearchScore, TwoDocumentsWorkedByHand)
{
    // Fields: A's minutes (1 term), B's minutes (2 terms), B's windows of
    // 3, 2 and 4 terms. N = 5, 12 terms, average 2.4.
    //   "presupuesto" -> presup: in A's minutes, window 0 (twice) and window 2.
    //   "ventas" -> venta (weight 0.4): in B's minutes and window 1.
    const std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("a"), local(2025, 3, 1), QStringLiteral("presupuesto")),
        document(QStringLiteral("b"), local(2025, 3, 2), QStringLiteral("ventas equipo"),
                 {QStringLiteral("presupuesto presupuesto cliente"), QStringLiteral("ventas cierre"),
                  QStringLiteral("presupuesto final largo texto")}),
    };
    const auto scored = MeetingSearch::score(documents, {{QStringLiteral("presup"), 1.0}, {QStringLiteral("venta"), 0.4}});
    ASSERT_EQ(scored.size(), 2u);

    const double n = 5, average = 12.0 / 5.0;
    const double idfPresup = std::log((n - 3 + 0.5) / (3 + 0.5) + 1); // df 3
    const double idfVenta = std::log((n - 2 + 0.5) / (2 + 0.5) + 1);  // df 2

    const double aMinutes = part(idfPresup, 1.0, 1, 1, average);
    EXPECT_NEAR(scored[0].total, 1.5 * aMinutes, 1e-12);
    EXPECT_TRUE(scored[0].windows.empty());

    const double bMinutes = part(idfVenta, 0.4, 1, 2, average);
    const double w0 = part(idfPresup, 1.0, 2, 3, average);
    const double w1 = part(idfVenta, 0.4, 1, 2, average);
    const double w2 = part(idfPresup, 1.0, 1, 4, average);
    ASSERT_GT(w0, w2);
    ASSERT_GT(w2, w1);
    ASSERT_EQ(scored[1].windows.size(), 3u);
    EXPECT_EQ(scored[1].windows[0].index, 0);
    EXPECT_EQ(scored[1].windows[1].index, 2);
    EXPECT_EQ(scored[1].windows[2].index, 1);
    EXPECT_NEAR(scored[1].windows[0].score, w0, 1e-12);
    EXPECT_NEAR(scored[1].windows[2].score, w1, 1e-12);
    // The minutes weigh 1.5; only the two best windows count.
    EXPECT_NEAR(scored[1].total, 1.5 * bMinutes + w0 + w2, 1e-12);
}

TEST(SearchScore, OneDocumentWithoutWindowsAndEmptyQuery)
{
    const std::vector<MeetingSearch::Document> one = {
        document(QStringLiteral("a"), local(2025, 3, 1), QStringLiteral("plan plan otro"))};
    const auto scored = MeetingSearch::score(one, {{QStringLiteral("plan"), 1.0}});
    // N = 1, df = 1: idf = ln(0.5 / 1.5 + 1); dl = average = 3.
    EXPECT_NEAR(scored[0].total, 1.5 * part(std::log(0.5 / 1.5 + 1), 1, 2, 3, 3), 1e-12);

    const auto none = MeetingSearch::score(one, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].total, 0);
    EXPECT_TRUE(none[0].windows.empty());

    // A field with no terms scores nothing; the average never drops below 1.
    const auto blank = MeetingSearch::score({document(QStringLiteral("b"), local(2025, 3, 1), QStringLiteral("de la"),
                                                      {QStringLiteral("plan")})},
                                            {{QStringLiteral("plan"), 1.0}});
    ASSERT_EQ(blank[0].windows.size(), 1u);
    EXPECT_NEAR(blank[0].total, part(std::log(1.5 / 1.5 + 1), 1, 1, 1, 1), 1e-12);
}

TEST(SearchRank, DateRangeScopesAndDropsDateWords)
{
    const QDateTime now = local(2025, 6, 10, 12);
    std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("march-budget"), local(2024, 3, 10), QStringLiteral("presupuesto del equipo")),
        document(QStringLiteral("march-other"), local(2024, 3, 12), QStringLiteral("ventas de marzo 2024")),
        document(QStringLiteral("april-budget"), local(2024, 4, 2), QStringLiteral("presupuesto")),
    };
    // The month is a date word and the year a number: only "presup" scores,
    // so the meeting that only says "marzo 2024" is not found.
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("presupuesto marzo 2024"), documents, now),
              QStringList{"march-budget"});
    // A month and year alone name a range and leave no words: newest first.
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("marzo 2024"), documents, now),
              (QStringList{"march-other", "march-budget"}));
    // Without a range numbers are searched like any word.
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("ventas 2024"), documents, now), QStringList{"march-other"});
    // A range with no meeting in it gives nothing.
    EXPECT_TRUE(MeetingSearch::rank(QStringLiteral("presupuesto en 2023"), documents, now).isEmpty());
}

TEST(SearchRank, QueriesWithoutWeightsListNewestFirst)
{
    const QDateTime now = local(2025, 6, 10, 18);
    const std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("morning"), local(2025, 6, 10, 9), QStringLiteral("uno")),
        document(QStringLiteral("old"), local(2025, 5, 1), QStringLiteral("dos")),
        document(QStringLiteral("noon"), local(2025, 6, 10, 12), QStringLiteral("tres")),
    };
    // Date words only: today's meetings, unscored, newest first.
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("hoy"), documents, now), (QStringList{"noon", "morning"}));
    EXPECT_TRUE(MeetingSearch::rank(QStringLiteral("hoy"), documents, local(2025, 6, 12)).isEmpty());
    // Stopwords only and no date: everything, newest first.
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("de la"), documents, now), (QStringList{"noon", "morning", "old"}));
}

TEST(SearchRank, TiesGoToTheNewerAndWindowsAloneCount)
{
    const QDateTime now = local(2025, 6, 10, 18);
    std::vector<MeetingSearch::Document> documents = {
        document(QStringLiteral("older"), local(2025, 6, 1), QStringLiteral("cliente")),
        document(QStringLiteral("none"), local(2025, 6, 5), QStringLiteral("nada")),
        document(QStringLiteral("newer"), local(2025, 6, 2), QStringLiteral("cliente")),
        document(QStringLiteral("spoken"), local(2025, 6, 3), QStringLiteral("otra cosa")),
    };
    documents[3].lines = {{0, QStringLiteral("Yo"), QStringLiteral("llamar al cliente")}};
    EXPECT_EQ(MeetingSearch::rank(QStringLiteral("clientes"), documents, now),
              (QStringList{"newer", "older", "spoken"}));
}

} // namespace
