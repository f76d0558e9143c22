/*
 * Represents a line as a sequence of styled runs and converts it to plain text or HTML. The plain
 * text is the runs joined without separators, so offsets into it, such as those FindHighlight
 * computes, can be mapped back to runs by adding up lengths.
 */
#include "InlineText.h"

namespace kavu {

InlineText InlineText::plain(const QString& text)
{
    InlineText result;
    if (!text.isEmpty())
        result.runs.push_back({.text = text});
    return result;
}

QString InlineText::plainText() const
{
    QString text;
    for (const InlineRun& run : runs)
        text += run.text;
    return text;
}

void InlineText::append(const InlineRun& run)
{
    // FindHighlight::apply relies on this: a match at the very start of a run yields an empty
    // piece before it.
    if (run.text.isEmpty())
        return;
    if (!runs.empty()) {
        InlineRun& last = runs.back();
        // Only runs alike in all five flags merge: plain "ab" and plain "cd" become "abcd", while
        // a found "cd" stays separate.
        if (last.bold == run.bold && last.italic == run.italic && last.code == run.code
            && last.strike == run.strike && last.found == run.found) {
            last.text += run.text;
            return;
        }
    }
    runs.push_back(run);
}

QString InlineText::richText() const
{
    // pre-wrap keeps the line's own spaces, which rich text would collapse.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const InlineRun& run : runs) {
        // Escaped before any tag is added, so a literal "<b>" in the text shows as typed and the
        // tags below stay markup.
        QString piece = run.text.toHtmlEscaped();
        if (run.code)
            piece = QStringLiteral("<span style=\"font-family:monospace\">") + piece + QStringLiteral("</span>");
        if (run.strike)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (run.italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.bold)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.found) // yellow at opacity 0.45
            piece = QStringLiteral("<span style=\"background-color:rgba(255,255,0,115)\">") + piece
                + QStringLiteral("</span>");
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace kavu
