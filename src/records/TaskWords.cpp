/*
 * Turns text into sets of words and scores how alike two sets are, from 0 for nothing shared to 1
 * for equal sets that are not empty. The set form of wordOverlap() only counts the shared words
 * and leaves the ratio to the count form. compareCodePoints() stands apart and orders two texts.
 */
#include "TaskWords.h"

#include "foundation/TextUnits.h"

namespace kavu {

namespace {

bool isWordCharacter(QStringView cluster)
{
    if (cluster.isEmpty())
        return false;
    const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
        ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
        : cluster.at(0).unicode();
    return QChar::isLetterOrNumber(first);
}

} // namespace

QSet<QString> taskWords(const QString& text)
{
    QSet<QString> words;
    QString piece;
    qsizetype length = 0;
    auto flush = [&] {
        // Counts graphemes, not the UTF-16 units of the piece: "Go to the shop" gives "the" and
        // "shop".
        if (length >= 3)
            words.insert(piece);
        piece.clear();
        length = 0;
    };
    // Characters are read in place, without a string each: a long to-do
    // list reads millions of them at every change.
    forEachGrapheme(text.toLower(), [&](QStringView cluster) {
        if (isWordCharacter(cluster)) {
            piece.append(cluster);
            ++length;
        } else {
            flush();
        }
    });
    // The text may end inside a word, with no separator after it.
    flush();
    return words;
}

double wordOverlap(const QSet<QString>& a, const QSet<QString>& b)
{
    qsizetype both = 0;
    for (const QString& word : a) {
        if (b.contains(word))
            ++both;
    }
    return wordOverlap(both, a.size(), b.size());
}

double wordOverlap(qsizetype both, qsizetype a, qsizetype b)
{
    // Shared words are in both sizes, so they come off once: sizes 3 and 4 with 2 shared give 5, a
    // ratio of 0.4.
    const qsizetype either = a + b - both;
    if (either == 0)
        return 0;
    return double(both) / double(either);
}

int compareCodePoints(const QString& a, const QString& b)
{
    // UTF-32, since surrogates would sort characters above U+FFFF before U+E000.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

} // namespace kavu
