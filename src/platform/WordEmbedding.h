#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace kavu {

// A word-vector model of one language.
class WordEmbedding {
public:
    struct Neighbour {
        QString word;
        double distance = 0; // cosine distance: 0 is the same direction
    };
    virtual ~WordEmbedding() = default;
    // At most `count` nearest words to `word`, nearest first.
    virtual std::vector<Neighbour> neighbours(const QString& word, int count) const = 0;
};

// Word-vector models by language code ("es", "en").
class WordEmbeddings {
public:
    virtual ~WordEmbeddings() = default;
    // The model of a language, or nothing when there is none for it.
    virtual std::shared_ptr<const WordEmbedding> wordEmbedding(const QString& language) const = 0;

    // The process's models: no Debian package ships word vectors, so there
    // are none and every caller takes its fallback.
    static const WordEmbeddings& system();
};

} // namespace kavu
