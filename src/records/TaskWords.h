#pragma once

#include "foundation/TextUnits.h"

#include <QSet>
#include <QString>

namespace kavu {

// The distinct words of a text: lower-cased, cut at every character that is
// neither a letter nor a number, pieces of fewer than three characters
// dropped. Characters are user-perceived ones, so an accented letter made of
// two code points stays one letter.
QSet<QString> taskWords(const QString& text);

// Words in both sets over words in either; 0 when both are empty.
double wordOverlap(const QSet<QString>& a, const QSet<QString>& b);
// The same ratio from the counts: `both` shared words of sets sized `a` and `b`.
double wordOverlap(qsizetype both, qsizetype a, qsizetype b);

// Compares two texts code point by code point after canonical composition.
int compareCodePoints(const QString& a, const QString& b);

} // namespace kavu
