#pragma once

#include "ui/library/InlineText.h"

#include <QString>

#include <vector>

namespace kavu {

// The find bar's painting: every match of a query, ignoring case and
// diacritics, left to right and never overlapping.
class FindHighlight {
public:
    FindHighlight() = delete;

    struct Range {
        qsizetype start = 0; // in UTF-16 units of the original text
        qsizetype length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The matches of `query` (trimmed of spaces and tabs) in `text`, as
    // ranges of the original characters; none for a blank query. Folding may
    // change lengths ("ß" folds to "ss", a ligature to its letters, a
    // combining accent to nothing), so every range covers whole characters.
    static std::vector<Range> matches(const QString& text, const QString& query);

    // A copy of `text` with every match painted.
    static InlineText apply(const InlineText& text, const QString& query);
};

} // namespace kavu
