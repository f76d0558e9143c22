/*
 * Looks up word neighbours in tables that a test fills, one model per language, and logs each
 * question for the test to check.
 */
#pragma once

#include "platform/WordEmbedding.h"

#include <QHash>

namespace kavu {

// Word models that answer from a table a test fills in.
class FakeWordEmbeddings final : public WordEmbeddings {
public:
    class Embedding final : public WordEmbedding {
    public:
        std::vector<Neighbour> neighbours(const QString& word, int count) const override
        {
            asked.push_back({word, count});
            std::vector<Neighbour> found = table.value(word);
            // Keeps the table's order: with 5 stored and a count of 3, the first 3 are returned.
            // An unlisted word gives an empty list.
            if (int(found.size()) > count)
                found.resize(size_t(count));
            return found;
        }
        QHash<QString, std::vector<Neighbour>> table;
        mutable std::vector<std::pair<QString, int>> asked;
    };

    std::shared_ptr<const WordEmbedding> wordEmbedding(const QString& language) const override
    {
        languages.push_back(language);
        // Null for a language without a model; the question is logged either way.
        return models.value(language);
    }

    QHash<QString, std::shared_ptr<Embedding>> models;
    mutable std::vector<QString> languages;
};

} // namespace kavu
