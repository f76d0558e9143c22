#pragma once

#include "speakers/DiarizationKit/Diarization.h"

#include <optional>

namespace kavu::FragmentMerging {

// Gives the turns of small or choppy speakers, one pass at a time, to the
// speaker they sit between most often, merges their voices, and numbers the
// speakers 1, 2, 3 … by first appearance. Times and turn order stay. Ties go
// to the lowest speaker number, so every run gives the same answer.
Diarization mergingFragments(const Diarization& diarization, std::optional<int> invitedOthers);

} // namespace kavu::FragmentMerging
