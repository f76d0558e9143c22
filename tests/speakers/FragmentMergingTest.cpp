#include "speakers/FragmentMerging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kavu;
using FragmentMerging::mergingFragments;

namespace {

// Turns of `seconds` each, one after the other from `from`.
void addTurns(std::vector<SpeakerTurn>& turns, int speaker, int count, double seconds, double& from)
{
    for (int i = 0; i < count; ++i) {
        turns.push_back({from, from + seconds, speaker});
        from += seconds;
    }
}

std::vector<int> speakersOf(const Diarization& d)
{
    std::vector<int> out;
    for (const SpeakerTurn& t : d.turns)
        out.push_back(t.speaker);
    return out;
}

SpeakerVoice voice(int speaker, std::vector<float> embedding, double speech)
{
    return SpeakerVoice{speaker, std::move(embedding), speech, speech / 2};
}

TEST(FragmentMerging, NothingToMergeOnlyRenumbers)
{
    EXPECT_EQ(mergingFragments(Diarization{}, std::nullopt), Diarization{});

    Diarization one{{{0, 5, 7}, {6, 9, 7}}, {voice(7, {1, 0}, 8)}};
    const Diarization out = mergingFragments(one, 3);
    EXPECT_EQ(speakersOf(out), (std::vector<int>{1, 1}));
    ASSERT_EQ(out.voices.size(), 1u);
    EXPECT_EQ(out.voices[0].speaker, 1);
    EXPECT_EQ(out.turns[1].start, 6);
    EXPECT_EQ(out.turns[1].end, 9);
}

struct TwoSpeakerCase {
    const char* label;
    double bigSeconds;
    int smallTurns;
    double smallTurnSeconds;
    std::optional<int> invitedOthers;
    bool merged;
};

class FragmentRuleTest : public ::testing::TestWithParam<TwoSpeakerCase> {};

TEST_P(FragmentRuleTest, SmallOrChoppySpeakerJoinsTheBigOne)
{
    const TwoSpeakerCase& c = GetParam();
    std::vector<SpeakerTurn> turns;
    double t = 0;
    addTurns(turns, 1, 1, c.bigSeconds / 2, t);
    addTurns(turns, 2, c.smallTurns, c.smallTurnSeconds, t);
    addTurns(turns, 1, 1, c.bigSeconds / 2, t);
    const Diarization out = mergingFragments({turns, {}}, c.invitedOthers);
    std::set<int> speakers;
    for (const SpeakerTurn& turn : out.turns)
        speakers.insert(turn.speaker);
    EXPECT_EQ(speakers.size(), c.merged ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FragmentRuleTest,
    ::testing::Values(TwoSpeakerCase{"Small5of100", 100, 1, 5, 4, true},
                      TwoSpeakerCase{"Big30of100Stays", 100, 1, 30, std::nullopt, false},
                      TwoSpeakerCase{"Choppy20NoInvitees", 100, 12, 20.0 / 12, std::nullopt, true},
                      TwoSpeakerCase{"Choppy20OneInvitee", 100, 12, 20.0 / 12, 1, true},
                      TwoSpeakerCase{"Choppy20TwoInviteesStays", 100, 12, 20.0 / 12, 2, false},
                      TwoSpeakerCase{"Choppy20ZeroInvitees", 100, 12, 20.0 / 12, 0, true},
                      TwoSpeakerCase{"Choppy20NegativeInvitees", 100, 12, 20.0 / 12, -3, true},
                      TwoSpeakerCase{"NineOfThirtyStays", 30, 1, 9, std::nullopt, false},
                      TwoSpeakerCase{"ChoppyNineTurnsStays", 100, 9, 20.0 / 9, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FragmentMerging, MedianIsTheUpperMiddleOfTheSortedLengths)
{
    // Ten turns: five of 1 s and five of 3 s (total 20 s). The upper middle
    // is 3 s, not below 2.5, so the speaker is not choppy and stays.
    std::vector<SpeakerTurn> turns;
    double t = 0;
    addTurns(turns, 1, 1, 100, t);
    addTurns(turns, 2, 5, 1, t);
    addTurns(turns, 2, 5, 3, t);
    EXPECT_EQ(mergingFragments({turns, {}}, std::nullopt).turns.back().speaker, 2);
}

TEST(FragmentMerging, TargetIsTheNeighbourMetMostOften)
{
    // A F A F B: A neighbours F three times, B once.
    Diarization d{{{0, 20, 1}, {20, 22, 3}, {22, 40, 1}, {40, 42, 3}, {42, 60, 2}}, {}};
    EXPECT_EQ(speakersOf(mergingFragments(d, std::nullopt)), (std::vector<int>{1, 1, 1, 1, 2}));
}

TEST(FragmentMerging, TiesGoToTheLowestNumber)
{
    // A F F B with A = 5 and B = 2: both count 2; speaker 2 wins the tie.
    Diarization neighbours{{{0, 20, 5}, {20, 21, 3}, {21, 22, 3}, {22, 60, 2}}, {}};
    EXPECT_EQ(speakersOf(mergingFragments(neighbours, std::nullopt)), (std::vector<int>{1, 2, 2, 2}));

    // Two fragments of equal speech, each between 1 and 2: both neighbour
    // ties go to 1, on every run.
    Diarization fragments{{{0, 30, 1}, {30, 32, 4}, {32, 60, 2}, {60, 62, 3}, {62, 90, 1}}, {}};
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(speakersOf(mergingFragments(fragments, std::nullopt)), (std::vector<int>{1, 1, 2, 1, 1}));
}

TEST(FragmentMerging, PassesGoOnWhileSomebodyQualifies)
{
    // 1: 24 s, 3: 7 s, 4: 20 s, then 2 in ten choppy turns of 0.9 s.
    // At first 2 is too big beside the biggest (27 > 24); once 3 joined 1
    // (31 s), 2 qualifies as a choppy cluster and goes to its neighbour 4.
    std::vector<SpeakerTurn> turns{{0, 24, 1}, {24, 31, 3}, {31, 51, 4}};
    double t = 51;
    addTurns(turns, 2, 10, 0.9, t);
    std::vector<int> expected{1, 1, 2};
    expected.insert(expected.end(), 10, 2);
    EXPECT_EQ(speakersOf(mergingFragments({turns, {}}, std::nullopt)), expected);

    // Several small speakers in a row: 4 goes into 3 first, which then has
    // 15 s and is no candidate any more; 2 goes into 1.
    Diarization d{{{0, 50, 1}, {50, 57, 2}, {57, 107, 1}, {107, 116, 3}, {116, 122, 4}}, {}};
    EXPECT_EQ(speakersOf(mergingFragments(d, std::nullopt)), (std::vector<int>{1, 1, 1, 2, 2}));
}

TEST(FragmentMerging, RenumbersByFirstAppearanceAndMovesVoices)
{
    // 2 sits between two turns of 3 and goes into it; 3 then becomes 2.
    Diarization d{{{0, 30, 1}, {30, 70, 3}, {70, 72, 2}, {72, 90, 3}},
                  {voice(1, {1, 0}, 30), voice(2, {0, 1}, 2), voice(3, {1, 0}, 48)}};
    const Diarization out = mergingFragments(d, std::nullopt);
    EXPECT_EQ(speakersOf(out), (std::vector<int>{1, 2, 2, 2}));
    ASSERT_EQ(out.voices.size(), 2u);
    EXPECT_EQ(out.voices[0].speaker, 1);
    EXPECT_EQ(out.voices[1].speaker, 2);
    EXPECT_DOUBLE_EQ(out.voices[1].speechSeconds, 50);
    EXPECT_DOUBLE_EQ(out.voices[1].soloSeconds, 25);
    // Weighted 48:2 towards (1, 0), then scaled to length 1.
    const auto& e = out.voices[1].embedding;
    EXPECT_NEAR(std::hypot(e[0], e[1]), 1.0, 1e-6);
    EXPECT_NEAR(e[1] / e[0], 2.0 / 48.0, 1e-6);
}

TEST(FragmentMerging, FragmentVoiceBecomesTheTargetsWhenItHasNone)
{
    Diarization d{{{0, 50, 4}, {50, 55, 9}, {55, 100, 4}}, {voice(9, {0, 1}, 5)}};
    const Diarization out = mergingFragments(d, std::nullopt);
    EXPECT_EQ(speakersOf(out), (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(out.voices.size(), 1u);
    EXPECT_EQ(out.voices[0], voice(1, {0, 1}, 5));
}

TEST(SpeakerVoice, MergeAndNormalise)
{
    EXPECT_FALSE(normalizedEmbedding({}));
    EXPECT_FALSE(normalizedEmbedding({0, 0}));
    EXPECT_EQ(normalizedEmbedding({3, 4}), (std::vector<float>{0.6f, 0.8f}));

    // Two silent voices: the mean is zero, so the receiver's embedding stays.
    const SpeakerVoice silent = SpeakerVoice{1, {1, 0}, 0, 1}.merged(SpeakerVoice{2, {0, 1}, 0, 2});
    EXPECT_EQ(silent, (SpeakerVoice{1, {1, 0}, 0, 3}));
}

} // namespace
