/*
 * Answers language questions from public fields that a test sets beforehand, and counts the
 * questions. The counters are mutable because the queries that raise them are const.
 */
#pragma once

#include "platform/LanguageServices.h"

#include <QHash>
#include <QPair>

#include <limits>

namespace kavu {

// Language services that answer what a test chose: one language for every
// text (or none), and models whose distances come from a table.
class FakeLanguageServices final : public LanguageServices {
public:
    class Embedding final : public SentenceEmbedding {
    public:
        double distance(const QString& a, const QString& b) const override
        {
            if (auto it = distances.find({a, b}); it != distances.end())
                return *it;
            // Entries work both ways: one stored as (a, b) also answers (b, a), unless (b, a) has
            // an entry of its own, which is found first.
            if (auto it = distances.find({b, a}); it != distances.end())
                return *it;
            return fallback;
        }
        QHash<QPair<QString, QString>, double> distances;
        // NaN unless set, so an unlisted pair looks like a text the model cannot place.
        double fallback = std::numeric_limits<double>::quiet_NaN();
    };

    std::optional<QString> dominantLanguage(const QString&) const override
    {
        ++languageCalls;
        return language;
    }
    std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString& code) const override
    {
        ++modelLoads;
        // A code without an entry gives a null pointer, and still counts as a load.
        return models.value(code);
    }

    bool hasSentenceEmbeddings() const override { return embeddings; }

    std::optional<QString> language;
    bool embeddings = true;
    QHash<QString, std::shared_ptr<Embedding>> models;
    mutable int languageCalls = 0;
    mutable int modelLoads = 0;
};

} // namespace kavu
