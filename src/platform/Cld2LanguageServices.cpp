/*
 * Finds the main language of a text with CLD2 and returns its code, or nothing when no text was
 * scored or the language is unknown. It also supplies the one LanguageServices instance behind
 * LanguageServices::system(), which answers null for sentence embeddings in every language.
 */
#include "Cld2LanguageServices.h"

#include <cld2/public/compact_lang_det.h>

namespace kavu {

std::optional<QString> Cld2LanguageServices::dominantLanguage(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return std::nullopt;
    // Valid UTF-8 by construction (QString replaces lone surrogates).
    CLD2::Language top3[3];
    int percent3[3];
    int scoredBytes = 0;
    bool reliable = false;
    // The `true` marks the input as plain text, so CLD2 does not treat angle brackets as HTML
    // tags.
    const CLD2::Language language = CLD2::DetectLanguageSummary(
        utf8.constData(), int(utf8.size()), true, top3, percent3, &scoredBytes, &reliable);
    // CLD2 answers English for text without letters; that is no answer.
    if (scoredBytes == 0 || language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    if (!code || !*code)
        return std::nullopt;
    return QString::fromLatin1(code);
}

std::shared_ptr<const SentenceEmbedding> Cld2LanguageServices::sentenceEmbedding(const QString&) const
{
    return nullptr;
}

const LanguageServices& LanguageServices::system()
{
    // Built on the first call and initialised once, even when several threads arrive together.
    static const Cld2LanguageServices services;
    return services;
}

} // namespace kavu
