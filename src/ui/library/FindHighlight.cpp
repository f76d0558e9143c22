#include "FindHighlight.h"

#include "foundation/NormalizedName.h"
#include "foundation/TextUnits.h"

namespace kavu {

namespace {

QString trimSpacesAndTabs(const QString& text)
{
    return trimCharacters(text, u" \t");
}

} // namespace

std::vector<FindHighlight::Range> FindHighlight::matches(const QString& text, const QString& query)
{
    const QString needle = foldCaseAndDiacritics(trimSpacesAndTabs(query));
    if (needle.isEmpty() || text.isEmpty())
        return {};

    // Fold one character (grapheme) at a time and remember, for each folded
    // unit, the original character it came from.
    QString folded;
    std::vector<qsizetype> from; // per folded unit: start of its character
    std::vector<qsizetype> to;   // per folded unit: end of its character
    qsizetype position = 0;
    forEachGrapheme(text, [&](QStringView grapheme) {
        const QString piece = foldCaseAndDiacritics(grapheme.toString());
        for (qsizetype i = 0; i < piece.size(); ++i) {
            from.push_back(position);
            to.push_back(position + grapheme.size());
        }
        folded += piece;
        position += grapheme.size();
    });

    std::vector<Range> ranges;
    qsizetype search = 0;
    while (search < folded.size()) {
        const qsizetype hit = folded.indexOf(needle, search);
        if (hit < 0)
            break;
        const qsizetype end = hit + needle.size();
        Range range{from[hit], to[end - 1] - from[hit]};
        // Two matches inside one folded character ("s" twice in "ß") cover
        // the same original character: paint it once.
        if (!ranges.empty() && range.start < ranges.back().start + ranges.back().length) {
            Range& last = ranges.back();
            last.length = std::max(last.start + last.length, range.start + range.length) - last.start;
        } else {
            ranges.push_back(range);
        }
        search = end;
    }
    return ranges;
}

InlineText FindHighlight::apply(const InlineText& text, const QString& query)
{
    const std::vector<Range> ranges = matches(text.plainText(), query);
    if (ranges.empty())
        return text;

    InlineText painted;
    qsizetype offset = 0; // start of the current run in the whole text
    for (const InlineRun& run : text.runs) {
        const qsizetype runEnd = offset + run.text.size();
        qsizetype cut = offset;
        for (const Range& range : ranges) {
            const qsizetype start = std::max(range.start, cut);
            const qsizetype end = std::min(range.start + range.length, runEnd);
            if (start >= end)
                continue;
            InlineRun before = run;
            before.text = run.text.mid(cut - offset, start - cut);
            painted.append(before);
            InlineRun found = run;
            found.text = run.text.mid(start - offset, end - start);
            found.found = true;
            painted.append(found);
            cut = end;
        }
        InlineRun rest = run;
        rest.text = run.text.mid(cut - offset);
        painted.append(rest);
        offset = runEnd;
    }
    return painted;
}

} // namespace kavu
