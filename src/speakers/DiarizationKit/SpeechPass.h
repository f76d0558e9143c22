#pragma once

#include <whisper.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kavu {

// Speech on the audio's own timeline, in hundredths of a second, as
// whisper.cpp gives it.
struct SpeechRegion {
    double start;
    double end;
};

// whisper.cpp's voice-activity detection of 16 kHz mono `samples` with
// `params`, read a few seconds at a time with `stop` asked between the
// pieces, so a long track's pass ends soon after it is asked to, while the
// regions are those of one pass over the whole. None when the detection
// fails or `stop` answered true; empty when there is no speech. The context
// is the caller's, used by one thread at a time.
std::optional<std::vector<SpeechRegion>> detectSpeechInPieces(whisper_vad_context* context,
                                                              const whisper_vad_params& params,
                                                              std::span<const float> samples,
                                                              const std::function<bool()>& stop);

} // namespace kavu
