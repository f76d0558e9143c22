#include "summaries/LocalLLMKit/LocalLLMGeneration.h"

#include "foundation/AppLanguage.h"

#include <QString>

#include <algorithm>

namespace kavu::LocalLLMGeneration {

std::optional<int> budget(int promptTokens, int maxTokens)
{
    const int left = std::min(contextLength - contextReserve - promptTokens, maxTokens);
    if (left < minimumBudget)
        return std::nullopt;
    return left;
}

std::vector<int> batchSizes(int count, int batch)
{
    std::vector<int> sizes;
    for (int start = 0; start < count; start += batch)
        sizes.push_back(std::min(batch, count - start));
    return sizes;
}

int threadCount(int idealThreadCount)
{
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

LocalLLM::Reply generate(Steps& steps, std::span<const int32_t> prompt, int budget)
{
    std::size_t start = 0;
    for (int size : batchSizes(static_cast<int>(prompt.size()))) {
        if (const int code = steps.decode(prompt.subspan(start, static_cast<std::size_t>(size))); code != 0)
            return std::unexpected(decodeError(code));
        start += static_cast<std::size_t>(size);
    }

    QByteArray bytes;
    for (int left = budget; left > 0;) {
        const int32_t token = steps.sample();
        if (steps.isEndOfGeneration(token))
            break;
        bytes += steps.piece(token);
        if (--left == 0)
            break; // nothing more is sampled, so the last token need not be fed back
        if (const int code = steps.decode(std::span<const int32_t>(&token, 1)); code != 0)
            return std::unexpected(decodeError(code));
    }
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace kavu::LocalLLMGeneration
