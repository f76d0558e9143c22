#pragma once

#include "modelgen/TensorData.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kavu::modelgen {

// A llama-architecture GGUF model with a byte-level BPE vocabulary (every
// UTF-8 text tokenizes), ChatML special tokens and a ChatML chat template.
struct LlamaModelSpec {
    int32_t nEmbd = 64;
    int32_t nLayer = 2;
    int32_t nHead = 4;
    int32_t nHeadKv = 2;
    int32_t nFf = 128;
    int32_t nCtx = 512;
    // 0 keeps the built-in vocabulary (bytes, a few merges, the ChatML
    // tokens); a larger number pads it with unused tokens so the output
    // layer costs what a real one does.
    int32_t nVocab = 0;
    WeightType weights = WeightType::F32;
    uint64_t seed = 1;
    // Without it the file has no tokenizer.chat_template.
    bool withChatTemplate = true;
    // Broken files for the loaders' error paths: another tokenizer model
    // name, and a token type list of another length than the token list
    // (-1: one type per token).
    std::string tokenizerModel = "gpt2";
    int32_t tokenTypeCount = -1;

    static LlamaModelSpec tiny();
    // About a billion weights in a common small-model layout: 16 layers of
    // width 2048, grouped-query attention with 8 key/value heads.
    static LlamaModelSpec oneBillion();
};

// The chat template stored in tokenizer.chat_template.
extern const char* const kChatMlTemplate;

std::expected<void, std::string> writeLlamaModel(const std::filesystem::path& path, const LlamaModelSpec& spec);

// Token count of the built-in vocabulary (the least nVocab can be).
int32_t llamaBaseVocabularySize();

} // namespace kavu::modelgen
