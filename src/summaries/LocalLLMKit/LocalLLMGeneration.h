#pragma once

#include "summaries/LocalLLMKit/LocalLLM.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavu::LocalLLMGeneration {

inline constexpr int contextLength = 16384;
// Room kept free at the end of the context.
inline constexpr int contextReserve = 16;
inline constexpr int batchSize = 2048;
// A request that leaves fewer reply tokens than this is refused.
inline constexpr int minimumBudget = 512;

// The reply tokens a prompt of `promptTokens` leaves, at most `maxTokens`;
// none when that is below the minimum.
std::optional<int> budget(int promptTokens, int maxTokens);

// Sizes of the consecutive batches that feed `count` prompt tokens.
std::vector<int> batchSizes(int count, int batch = batchSize);

// Threads for generation and prompt processing on an idle machine: all
// processors but two, within 2…8. Fewer run where other programs keep
// processors busy (CoreShare).
int threadCount(int idealThreadCount);

// What one request needs of the model, so that the loop below runs the same
// over llama.cpp and over a scripted model in tests.
class Steps {
public:
    virtual ~Steps() = default;
    // llama_decode's code: 0 is success.
    virtual int decode(std::span<const int32_t> tokens) = 0;
    virtual int32_t sample() = 0;
    virtual bool isEndOfGeneration(int32_t token) = 0;
    virtual QByteArray piece(int32_t token) = 0;
};

// Feeds the prompt in batches, then samples up to `budget` tokens, stopping
// early at an end-of-generation token. The reply's bytes are joined before
// they are read as UTF-8, so a character split over tokens stays whole and a
// cut one becomes U+FFFD. Any failed decode fails the request: a reply cut
// short by the library must not pass for a finished one.
// `timing`, when given, receives where the time went.
LocalLLM::Reply generate(Steps& steps, std::span<const int32_t> prompt, int budget, LocalLLM::Timing* timing = nullptr);

// The user's texts of the failures.
LocalLLMError promptTooLongError();
LocalLLMError decodeError(int code);

} // namespace kavu::LocalLLMGeneration
