#pragma once

#include <QString>

namespace kavu {

// The stored form of a name used as a key (series, projects): trimmed, case
// and diacritics folded without a locale, white space runs collapsed to one
// space. Its output is stored, so the algorithm must not change.
QString normalizedName(const QString& name);

// Case and diacritics folded, nothing else.
QString foldCaseAndDiacritics(const QString& text);

// Splits at white space (line breaks included), drops empty pieces and joins
// the rest with single spaces.
QString collapseWhitespace(const QString& text);

} // namespace kavu
