/*
 * Builds name keys by folding letters first and white space second, so " Café  Sol" becomes "cafe
 * sol".
 */
#include "NormalizedName.h"

namespace kavu {

QString foldCaseAndDiacritics(const QString& text)
{
    // Decompose, drop the combining marks, fold case, compose again.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Decomposed, "é" is "e" plus a combining accent, so dropping non-spacing marks leaves the
        // plain letter.
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped.toCaseFolded().normalized(QString::NormalizationForm_C);
}

QString collapseWhitespace(const QString& text)
{
    return text.simplified();
}

QString normalizedName(const QString& name)
{
    return collapseWhitespace(foldCaseAndDiacritics(name));
}

} // namespace kavu
