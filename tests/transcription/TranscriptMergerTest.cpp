#include "transcription/TranscriptMerger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kavu;

namespace {

WhisperSegment seg(double start, double end, const char* text, std::vector<WhisperWord> words = {})
{
    return WhisperSegment{start, end, QString::fromUtf8(text), std::move(words)};
}

TranscriptSegment ts(Speaker speaker, double start, double end, const char* text)
{
    return TranscriptSegment{speaker, start, end, QString::fromUtf8(text)};
}

TEST(TranscriptMerger, ContentWords)
{
    struct Case {
        const char* text;
        std::vector<const char*> words;
    } cases[] = {
        {"", {}},
        {"Sí, no, ya.", {}},
        {"The plan for THIS quarter", {"plan", "quarter"}},
        {"Más también presupuesto", {"presupuesto"}},
        {"Revisamos el diseño—y la versión 2024!", {"revisamos", "diseño", "versión", "2024"}},
        // A decomposed accent belongs to its letter, not a word break.
        {"canci\xC3\xB3n cancio\xCC\x81n", {"canción"}},
    };
    for (const Case& c : cases) {
        QSet<QString> expected;
        for (const char* w : c.words)
            expected.insert(QString::fromUtf8(w));
        EXPECT_EQ(TranscriptMerger::contentWords(QString::fromUtf8(c.text)), expected) << c.text;
    }
    EXPECT_EQ(TranscriptMerger::stopwords().size(), 39 + 25);
}

TEST(TranscriptMerger, WithoutTurnsTheSystemTrackIsOthers)
{
    const auto out = TranscriptMerger::assignSpeakers({seg(1, 2, "hola", {{5, 6, " hola"}})}, {});
    EXPECT_EQ(out, (std::vector{ts(Speaker::others(), 1, 2, "hola")}));
}

TEST(TranscriptMerger, OneSpeakerKeepsTheSegmentsOwnTimesAndText)
{
    const std::vector<SpeakerTurn> turns{{0, 10, 3}};
    const auto out = TranscriptMerger::assignSpeakers(
        {seg(1, 4, "Hola a todos", {{0.5, 1.5, " Hola"}, {1.5, 1.7, " a"}, {1.7, 4.5, " todos"}})}, turns);
    EXPECT_EQ(out, (std::vector{ts(Speaker::person(3), 1, 4, "Hola a todos")}));
}

TEST(TranscriptMerger, SegmentIsCutWhereTheSpeakerChanges)
{
    const std::vector<SpeakerTurn> turns{{0, 5, 1}, {5, 10, 2}};
    const auto out = TranscriptMerger::assignSpeakers(
        {seg(1, 9, "Hola a todos. Qué tal estáis",
             {{1, 2, " Hola"}, {2, 2.5, " a"}, {2.5, 4, " todos."}, {5.5, 6, " Qué"}, {6, 7, " tal"}, {7, 9, " estáis"}})},
        turns);
    EXPECT_EQ(out, (std::vector{ts(Speaker::person(1), 1, 4, "Hola a todos."),
                                ts(Speaker::person(2), 5.5, 9, "Qué tal estáis")}));
}

TEST(TranscriptMerger, StrayWordsJoinTheirNeighbours)
{
    const std::vector<SpeakerTurn> turns{{0, 3, 1}, {3, 3.5, 2}, {3.5, 10, 1}};
    // 1, 2, 1 where the speaker-2 piece is one word of 0.4 s.
    auto out = TranscriptMerger::assignSpeakers(
        {seg(0.5, 6, "Bueno vale entonces seguimos", {{0.5, 2, " Bueno"}, {3.05, 3.45, " vale"}, {3.6, 5, " entonces"}, {5, 6, " seguimos"}})},
        turns);
    EXPECT_EQ(out, (std::vector{ts(Speaker::person(1), 0.5, 6, "Bueno vale entonces seguimos")}));

    // A stray first word of speaker 2 before a long run of speaker 1.
    const std::vector<SpeakerTurn> second{{0, 1, 2}, {1, 10, 1}};
    out = TranscriptMerger::assignSpeakers(
        {seg(0.2, 5, "Sí claro que sí", {{0.2, 0.8, " Sí"}, {1.2, 2, " claro"}, {2, 3, " que"}, {3, 5, " sí"}})}, second);
    EXPECT_EQ(out, (std::vector{ts(Speaker::person(1), 0.2, 5, "Sí claro que sí")}));

    // Two words of speaker 2 are no stray piece, even when short.
    out = TranscriptMerger::assignSpeakers(
        {seg(0, 6, "uno dos tres cuatro", {{0, 2, " uno"}, {3.0, 3.2, " dos"}, {3.2, 3.45, " tres"}, {4, 6, " cuatro"}})}, turns);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], ts(Speaker::person(2), 3.0, 3.45, "dos tres"));
}

TEST(TranscriptMerger, WordSpeakerByOverlapThenByNearestTurn)
{
    // Overlaps 1 and 2 by 0.3 s each: the smaller number.
    const std::vector<SpeakerTurn> equal{{0, 1.3, 2}, {1.3, 5, 1}, {5, 10, 2}};
    auto out = TranscriptMerger::assignSpeakers({seg(1.0, 1.6, "empate")}, equal);
    EXPECT_EQ(out.front().speaker, Speaker::person(1));

    // No overlap: the turn nearest to the word's midpoint (2.0 lies 0.5 s
    // after 1's end and 1.0 s before 2's start).
    const std::vector<SpeakerTurn> gap{{0, 1.5, 1}, {3, 4, 2}};
    out = TranscriptMerger::assignSpeakers({seg(1.8, 2.2, "hueco")}, gap);
    EXPECT_EQ(out.front().speaker, Speaker::person(1));
    out = TranscriptMerger::assignSpeakers({seg(2.4, 2.8, "hueco")}, gap);
    EXPECT_EQ(out.front().speaker, Speaker::person(2));
}

TEST(TranscriptMerger, UtterancesJoinWithinTheGapAndSpan)
{
    const auto out = TranscriptMerger::merge({seg(0, 1, "uno"), seg(2.0, 3, "dos"), seg(4.3, 5, "tres"),
                                              seg(5.5, 29, "cuatro"), seg(29.5, 31, "cinco")},
                                             {}, {});
    // 1.0 s apart joins, 1.3 s does not; 4.3 … 31 would span 26.7 s: joins,
    // but starting a new utterance at 4.3 keeps it within 30 s.
    EXPECT_EQ(out, (std::vector{ts(Speaker::me(), 0, 3, "uno dos"), ts(Speaker::me(), 4.3, 31, "tres cuatro cinco")}));

    const auto capped = TranscriptMerger::mergeIntoUtterances(
        {ts(Speaker::me(), 0, 20, "a"), ts(Speaker::me(), 20.5, 30.5, "b")}, 1.2, 30);
    EXPECT_EQ(capped.size(), 2u);
    // Other speakers never join.
    EXPECT_EQ(TranscriptMerger::mergeIntoUtterances({ts(Speaker::person(1), 0, 1, "a"), ts(Speaker::person(2), 1, 2, "b")}, 1.2, 30).size(), 2u);
}

TEST(TranscriptMerger, EchoesAreRemovedFromTheLaterSide)
{
    const char* said = "revisamos presupuesto marketing trimestre campaña";
    // Mic 0.1 s after the system track, all content words shared: the
    // mic's copy goes.
    auto out = TranscriptMerger::merge({seg(5.1, 8, said)}, {seg(5.0, 8, said)}, {});
    EXPECT_EQ(out, (std::vector{ts(Speaker::others(), 5.0, 8, said)}));

    // Mic 0.5 s first: the mic stays and the system copy goes.
    out = TranscriptMerger::merge({seg(4.5, 8, said)}, {seg(5.0, 8, said)}, {});
    EXPECT_EQ(out, (std::vector{ts(Speaker::me(), 4.5, 8, said)}));

    // Mic first, but the system utterance has many words of its own: both
    // stay (3 of 7 of its words were said on the mic, below 0.6).
    const char* longer = "revisamos presupuesto marketing después hablamos contratos proveedores";
    out = TranscriptMerger::merge({seg(4.5, 8, "revisamos presupuesto marketing trimestre")}, {seg(5.0, 8, longer)}, {});
    EXPECT_EQ(out.size(), 2u);

    // Only three content words: never an echo.
    out = TranscriptMerger::merge({seg(5.1, 8, "revisamos presupuesto marketing")},
                                  {seg(5.0, 8, "revisamos presupuesto marketing")}, {});
    EXPECT_EQ(out.size(), 2u);

    // 4 of 5 content words shared (0.8): an echo; 3 of 5 (0.6): not.
    out = TranscriptMerger::merge({seg(5.1, 8, "revisamos presupuesto marketing trimestre lunes")}, {seg(5.0, 8, said)}, {});
    EXPECT_EQ(out.size(), 1u);
    out = TranscriptMerger::merge({seg(5.1, 8, "revisamos presupuesto marketing martes lunes")}, {seg(5.0, 8, said)}, {});
    EXPECT_EQ(out.size(), 2u);

    // Far apart in time: no neighbour, no echo.
    out = TranscriptMerger::merge({seg(20, 22, said)}, {seg(5.0, 8, said)}, {});
    EXPECT_EQ(out.size(), 2u);
}

TEST(TranscriptMerger, ResultIsSortedWithTheOtherSideFirstAtEqualStarts)
{
    const auto out = TranscriptMerger::merge({seg(1, 2, "mío"), seg(10, 11, "mío después")},
                                             {seg(1, 2, "suyo"), seg(5, 6, "suyo luego")}, {{0, 20, 4}});
    EXPECT_EQ(out, (std::vector{ts(Speaker::person(4), 1, 2, "suyo"), ts(Speaker::me(), 1, 2, "mío"),
                                ts(Speaker::person(4), 5, 6, "suyo luego"), ts(Speaker::me(), 10, 11, "mío después")}));

    EXPECT_TRUE(TranscriptMerger::merge({}, {}, {}).empty());
    EXPECT_EQ(TranscriptMerger::merge({}, {seg(1, 2, "a")}, {}).size(), 1u);
    EXPECT_EQ(TranscriptMerger::merge({seg(1, 2, "a")}, {}, {}).size(), 1u);
}

} // namespace
