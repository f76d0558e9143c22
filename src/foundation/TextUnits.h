#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace kavu {

// Calls `visit` with each user-perceived character (grapheme cluster).
template <class F>
void forEachGrapheme(const QString& text, F&& visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = finder.toNextBoundary();
        if (to <= from)
            to = text.size();
        visit(QStringView(text).mid(from, to - from));
        from = to;
    }
}

// Characters as a reader counts them, not UTF-16 code units.
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters.
QString firstGraphemes(const QString& text, qsizetype count);

// Strips every character in `chars` from both ends.
QString trimCharacters(const QString& text, QStringView chars);

} // namespace kavu
