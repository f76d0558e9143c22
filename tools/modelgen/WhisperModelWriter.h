#pragma once

#include "modelgen/TensorData.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kavu::modelgen {

// Shapes of a whisper.cpp model in its legacy ggml file format. The
// vocabulary size decides the special token ids: 51864 is the English-only
// layout, 51865 and above the multilingual one.
struct WhisperModelSpec {
    int32_t nVocab = 51864;
    int32_t nAudioCtx = 150; // encoder frames of 20 ms: 3 s per window
    int32_t nAudioState = 32;
    int32_t nAudioHead = 2;
    int32_t nAudioLayer = 1;
    int32_t nTextCtx = 64;
    int32_t nTextState = 32;
    int32_t nTextHead = 2;
    int32_t nTextLayer = 1;
    int32_t nMels = 80;
    WeightType weights = WeightType::F32;
    uint64_t seed = 1;

    // A few MB, loads and transcribes in well under a second.
    static WhisperModelSpec tiny();
    // The shapes of the released multilingual "base" model (74 M weights).
    static WhisperModelSpec base();
};

std::expected<void, std::string> writeWhisperModel(const std::filesystem::path& path,
                                                   const WhisperModelSpec& spec);

} // namespace kavu::modelgen
