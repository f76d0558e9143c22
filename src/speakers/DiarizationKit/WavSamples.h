#pragma once

#include "Diarization.h"

#include <QString>

#include <expected>
#include <vector>

namespace kavu {

// The samples of a 16-bit PCM WAV file as floats in [−1, 1], channels
// averaged. A header left unfinished by an interrupted recording (data size
// 0 or past the end) reads to the end of the file, as it was when opened.
// Regular files only, opened without blocking.
struct WavSamples {
    int sampleRate = 0;
    std::vector<float> samples;

    static std::expected<WavSamples, DiarizationError> read(const QString& path);
};

} // namespace kavu
