#pragma once

#include "platform/LanguageServices.h"

namespace kavu {

// Language recognition by CLD2. No sentence-embedding model ships with Kavu,
// so every language reports none and callers use their own fallback.
class Cld2LanguageServices final : public LanguageServices {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override;
    std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString& language) const override;
    bool hasSentenceEmbeddings() const override { return false; }
};

} // namespace kavu
