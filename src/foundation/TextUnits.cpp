/*
 * Counts and cuts text by grapheme cluster, but trims it by single UTF-16 code units.
 */
#include "TextUnits.h"

namespace kavu {

qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    forEachGrapheme(text, [&](QStringView) { ++count; });
    return count;
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        // -1 means the text has fewer than `count` clusters, so all of it is returned.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString trimCharacters(const QString& text, QStringView chars)
{
    qsizetype from = 0, to = text.size();
    while (from < to && chars.contains(text.at(from)))
        ++from;
    // Stops at `from`, so text made only of `chars` gives an empty string.
    while (to > from && chars.contains(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace kavu
