/*
 * Runs one chat request against a model reached only through Steps: the prompt goes in by batches,
 * then sampling and decoding alternate until the reply ends or its budget runs out. generate()
 * does not check its budget against the context, so it relies on a value such as budget() returns.
 */
#include "summaries/LocalLLMKit/LocalLLMGeneration.h"

#include "foundation/AppLanguage.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace kavu::LocalLLMGeneration {

std::optional<int> budget(int promptTokens, int maxTokens)
{
    // A prompt of 15000 tokens leaves 16384 - 16 - 15000 = 1368, or 1000 if maxTokens is 1000. The
    // longest prompt accepted has 15856 tokens, and a maxTokens below 512 is refused whatever the
    // prompt.
    const int left = std::min(contextLength - contextReserve - promptTokens, maxTokens);
    if (left < minimumBudget)
        return std::nullopt;
    return left;
}

std::vector<int> batchSizes(int count, int batch)
{
    std::vector<int> sizes;
    // 5000 tokens give 2048, 2048 and 904; a count of zero gives no batch.
    for (int start = 0; start < count; start += batch)
        sizes.push_back(std::min(batch, count - start));
    return sizes;
}

int threadCount(int idealThreadCount)
{
    // 6 processors give 4 threads and 16 give 8, while 1 still gives 2.
    return std::clamp(idealThreadCount - 2, 2, 8);
}

LocalLLMError promptTooLongError()
{
    return LocalLLMError(tr("El fragmento es demasiado largo para el modelo local."));
}

LocalLLMError decodeError(int code)
{
    return LocalLLMError(tr("llama.cpp no pudo procesar el texto (%1).").arg(code));
}

LocalLLM::Reply generate(Steps& steps, std::span<const int32_t> prompt, int budget, LocalLLM::Timing* timing)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    std::size_t start = 0;
    for (int size : batchSizes(static_cast<int>(prompt.size()))) {
        if (const int code = steps.decode(prompt.subspan(start, static_cast<std::size_t>(size))); code != 0)
            return std::unexpected(decodeError(code));
        start += static_cast<std::size_t>(size);
    }

    const Clock::time_point promptDone = Clock::now();
    QByteArray bytes;
    int left = budget;
    while (left > 0) {
        const int32_t token = steps.sample();
        if (steps.isEndOfGeneration(token))
            break;
        bytes += steps.piece(token);
        if (--left == 0)
            break; // nothing more is sampled, so the last token need not be fed back
        if (const int code = steps.decode(std::span<const int32_t>(&token, 1)); code != 0)
            return std::unexpected(decodeError(code));
    }
    if (timing) {
        const Clock::time_point done = Clock::now();
        timing->promptTokens = static_cast<int>(prompt.size());
        timing->promptSeconds = std::chrono::duration<double>(promptDone - began).count();
        // The end-of-generation token leaves the loop before `left` drops, so it is not counted.
        timing->replyTokens = budget - left;
        timing->replySeconds = std::chrono::duration<double>(done - promptDone).count();
    }
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace kavu::LocalLLMGeneration
