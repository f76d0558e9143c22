#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace kavu {

// A sentence-embedding model of one language.
class SentenceEmbedding {
public:
    virtual ~SentenceEmbedding() = default;
    // Cosine distance between the sentence vectors of two texts: 0 for the
    // same direction, larger for less alike. May be NaN or infinite when the
    // model cannot place a text.
    virtual double distance(const QString& a, const QString& b) const = 0;
};

// Language recognition and sentence embeddings for short texts.
class LanguageServices {
public:
    LanguageServices() : m_serial(++s_serials) {}
    virtual ~LanguageServices() = default;
    LanguageServices(const LanguageServices&) = delete;
    LanguageServices& operator=(const LanguageServices&) = delete;

    // The dominant language of `text` as a language code ("es", "en", ...),
    // or nothing when it cannot tell.
    virtual std::optional<QString> dominantLanguage(const QString& text) const = 0;
    // The sentence-embedding model for a language code, or nothing when
    // there is none for it.
    virtual std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString& language) const = 0;
    // False when sentenceEmbedding() answers nothing for every language, so a
    // caller need not recognise a language only to look for a model.
    virtual bool hasSentenceEmbeddings() const { return true; }

    // Tells instances apart for caches that outlive one of them (an address
    // can be reused, a serial is not).
    quint64 serial() const { return m_serial; }

    // The process's services: CLD2 for the language, and no embedding model.
    static const LanguageServices& system();

private:
    quint64 m_serial;
    static inline std::atomic<quint64> s_serials{0};
};

} // namespace kavu
