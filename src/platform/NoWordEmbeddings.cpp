/*
 * Supplies process-wide word embeddings that have no model, so a caller gets a null pointer for
 * every language.
 */
#include "WordEmbedding.h"

namespace kavu {

namespace {

class NoWordEmbeddings final : public WordEmbeddings {
public:
    std::shared_ptr<const WordEmbedding> wordEmbedding(const QString&) const override { return nullptr; }
};

} // namespace

const WordEmbeddings& WordEmbeddings::system()
{
    static const NoWordEmbeddings none;
    return none;
}

} // namespace kavu
