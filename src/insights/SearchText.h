#pragma once

#include <QString>
#include <QStringView>

#include <utility>

namespace kavu::searchtext {

// Calls `visit` with each run of characters that `keep` accepts (Unicode
// properties per code point, so characters outside the BMP count).
template <class Keep, class F>
void forEachRun(QStringView text, Keep&& keep, F&& visit)
{
    qsizetype start = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (keep(c)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            visit(text.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    if (start >= 0)
        visit(text.mid(start));
}

// Each run of letters and numbers of `text`.
template <class F>
void forEachWord(QStringView text, F&& visit)
{
    forEachRun(text, [](char32_t c) { return QChar::isLetterOrNumber(c); }, std::forward<F>(visit));
}

// Words of letters only, for the neighbour-word lookup.
template <class F>
void forEachLetterRun(QStringView text, F&& visit)
{
    forEachRun(text, [](char32_t c) { return QChar::isLetter(c); }, std::forward<F>(visit));
}

// The foundation's case and diacritics fold, with a fast path for Latin-1
// text, where folding each character alone gives the same result.
QString fold(const QString& text);

// User-perceived characters; a fast path for text that cannot combine.
qsizetype characters(QStringView text);
// The first `count` user-perceived characters.
QStringView firstCharacters(QStringView text, qsizetype count);

// The stem of one folded word, or an empty view when the word is dropped
// (too short or a stopword). The view points into `word`.
QStringView stem(QStringView word);

// Calls `visit` with the stem of every term of an already folded text.
template <class F>
void forEachTerm(QStringView folded, F&& visit)
{
    forEachWord(folded, [&](QStringView word) {
        const QStringView s = stem(word);
        if (!s.isEmpty())
            visit(s);
    });
}

// A QString over `view` without copying, for hash lookups while `view` lives.
inline QString borrowed(QStringView view)
{
    return QString::fromRawData(view.data(), view.size());
}

} // namespace kavu::searchtext
