/*
 * Folds speakers with little or scattered speech into their neighbours. Each pass recomputes the
 * statistics from the turns, picks one fragment, chooses its target, relabels the turns and joins
 * the voices, until no fragment is left. Only then are speakers renumbered, so the passes work
 * with the original numbers throughout. The input diarization is left unchanged.
 */
#include "speakers/FragmentMerging.h"

#include <algorithm>
#include <map>

namespace kavu::FragmentMerging {

namespace {

// A speaker under this much speech counts as small however the turns are cut. The three limits
// below must hold together to call a longer speaker choppy.
constexpr double smallFragmentSeconds = 8.0;
constexpr size_t choppyTurns = 10;
constexpr double choppyMedianSeconds = 2.5;
constexpr double choppyShare = 0.2;

struct SpeakerStats {
    double speech = 0;
    std::vector<double> lengths; // in turn order
};

// Ordered maps throughout: "first met" means lowest number, on every run.
std::map<int, SpeakerStats> statsOf(const std::vector<SpeakerTurn>& turns)
{
    std::map<int, SpeakerStats> stats;
    for (const SpeakerTurn& turn : turns) {
        SpeakerStats& s = stats[turn.speaker];
        s.speech += turn.end - turn.start;
        s.lengths.push_back(turn.end - turn.start);
    }
    return stats;
}

// Many short turns, a modest share of all speech and more speakers than expected, all at once.
// Without an invitation count the bound is 1; with 3 invited, a fourth speaker is needed before
// anyone counts as choppy.
bool isChoppy(const SpeakerStats& s, double total, size_t speakerCount, std::optional<int> invitedOthers)
{
    if (s.lengths.size() < choppyTurns)
        return false;
    std::vector<double> sorted = s.lengths;
    std::ranges::sort(sorted);
    // For an even number of turns this is the upper of the two middle lengths: the sixth shortest
    // of ten.
    const double median = sorted[sorted.size() / 2];
    // A signed wide type, so a negative count is not turned into a huge unsigned one in the
    // comparison.
    const long long bound = invitedOthers ? *invitedOthers : 1;
    return median < choppyMedianSeconds && s.speech < choppyShare * total
           && static_cast<long long>(speakerCount) > bound;
}

// Picks the candidate with the least speech, or none when all speakers may stay.
std::optional<int> pickFragment(const std::map<int, SpeakerStats>& stats, std::optional<int> invitedOthers)
{
    double total = 0;
    double biggest = 0;
    for (const auto& [speaker, s] : stats) {
        total += s.speech;
        biggest = std::max(biggest, s.speech);
    }
    if (stats.size() < 2 || !(total > 0))
        return std::nullopt;

    std::optional<int> fragment;
    double least = 0;
    for (const auto& [speaker, s] : stats) {
        // Fragments are judged against the biggest speaker. Next to 60 s, 7 s is a fragment (21 ≤
        // 60); next to 15 s it is not (21 > 15). As total is above zero, the biggest speaker
        // itself never passes.
        if (!(3 * s.speech <= biggest))
            continue;
        if (!(s.speech < smallFragmentSeconds || isChoppy(s, total, stats.size(), invitedOthers)))
            continue;
        if (!fragment || s.speech < least) {
            fragment = speaker;
            least = s.speech;
        }
    }
    return fragment;
}

// Each turn of the fragment casts one vote for the nearest other speaker before it and one for the
// nearest after it, skipping the fragment's own turns. For turns 1 3 3 2 and fragment 3, speakers
// 1 and 2 get two votes each, and the strict comparison below keeps 1.
int pickTarget(const std::vector<SpeakerTurn>& turns, int fragment, const std::map<int, SpeakerStats>& stats)
{
    std::map<int, int> counts;
    // Signed, so the backward search can step below 0 and stop.
    const auto n = static_cast<std::ptrdiff_t>(turns.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (turns[size_t(i)].speaker != fragment)
            continue;
        for (std::ptrdiff_t j = i - 1; j >= 0; --j) {
            if (turns[size_t(j)].speaker != fragment) {
                ++counts[turns[size_t(j)].speaker];
                break;
            }
        }
        for (std::ptrdiff_t j = i + 1; j < n; ++j) {
            if (turns[size_t(j)].speaker != fragment) {
                ++counts[turns[size_t(j)].speaker];
                break;
            }
        }
    }

    std::optional<int> target;
    int best = 0;
    for (const auto& [speaker, count] : counts) {
        if (!target || count > best) {
            target = speaker;
            best = count;
        }
    }
    if (target)
        return *target;

    double most = 0;
    for (const auto& [speaker, s] : stats) {
        if (speaker == fragment)
            continue;
        if (!target || s.speech > most) {
            target = speaker;
            most = s.speech;
        }
    }
    return *target; // at least two speakers, so another one exists
}

} // namespace

Diarization mergingFragments(const Diarization& diarization, std::optional<int> invitedOthers)
{
    std::vector<SpeakerTurn> turns = diarization.turns;
    std::map<int, SpeakerVoice> voices;
    for (const SpeakerVoice& voice : diarization.voices)
        voices.insert_or_assign(voice.speaker, voice);

    // Each pass removes one speaker number, so this ends.
    while (true) {
        // Taken anew each pass: a merge lengthens the target, which may lift it out of the
        // candidates, and lowers the speaker count that isChoppy looks at.
        const std::map<int, SpeakerStats> stats = statsOf(turns);
        const std::optional<int> fragment = pickFragment(stats, invitedOthers);
        if (!fragment)
            break;
        const int target = pickTarget(turns, *fragment, stats);
        for (SpeakerTurn& turn : turns) {
            if (turn.speaker == *fragment)
                turn.speaker = target;
        }
        if (auto found = voices.find(*fragment); found != voices.end()) {
            // Copied first, because erasing invalidates the iterator. If the target has no voice
            // of its own, it takes over the fragment's under its own number.
            SpeakerVoice fragmentVoice = found->second;
            voices.erase(found);
            if (auto own = voices.find(target); own != voices.end()) {
                own->second = own->second.merged(fragmentVoice);
            } else {
                fragmentVoice.speaker = target;
                voices.emplace(target, fragmentVoice);
            }
        }
    }

    std::map<int, int> renumbered;
    for (SpeakerTurn& turn : turns) {
        // The size is read before the insertion, so the first speaker gets 1. Turns by 5, 2, 5
        // become 1, 2, 1.
        auto [it, added] = renumbered.try_emplace(turn.speaker, static_cast<int>(renumbered.size()) + 1);
        turn.speaker = it->second;
    }
    std::map<int, SpeakerVoice> byNewNumber;
    for (auto& [speaker, voice] : voices) {
        const auto found = renumbered.find(speaker);
        // A voice whose speaker has no turns got no new number and is left out.
        if (found == renumbered.end())
            continue;
        voice.speaker = found->second;
        byNewNumber.emplace(found->second, voice);
    }

    Diarization result;
    result.turns = std::move(turns);
    for (auto& [number, voice] : byNewNumber)
        result.voices.push_back(std::move(voice));
    return result;
}

} // namespace kavu::FragmentMerging
