// One line of Markdown to styled text, and the find bar's painting of it.
#include "ui/library/FindHighlight.h"
#include "ui/library/MarkdownInline.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;
using Range = FindHighlight::Range;

namespace {

// Cuts each range out of the original text, so a test compares words instead of offsets. A range
// worked out on folded text without being mapped back would show up here as a shifted or shortened
// word.
std::vector<QString> painted(const QString& text, const QString& query)
{
    std::vector<QString> words;
    for (const Range& range : FindHighlight::matches(text, query))
        words.push_back(text.mid(range.start, range.length));
    return words;
}

} // namespace

TEST(FindHighlight, FoldsCaseAndDiacriticsAndTrimsTheQuery)
{
    // The spaces around the query are ignored, and the result keeps the capital and the accent
    // because it is cut from the text, not from the query.
    EXPECT_EQ(painted(u"La Reunión del lunes"_s, u" reunion "_s), std::vector<QString>{u"Reunión"_s});
    EXPECT_EQ(painted(u"REUNIÓN y reunión"_s, u"reunion"_s), (std::vector<QString>{u"REUNIÓN"_s, u"reunión"_s}));
    EXPECT_EQ(painted(u"Reunión"_s, u"REUNIÓN"_s), std::vector<QString>{u"Reunión"_s});
}

TEST(FindHighlight, MatchesLeftToRightWithoutOverlap)
{
    // Each pair is a start and a length. In "aaaa" the search goes on at 2, behind the first
    // match, so the one at 1 is not reported. In "aaa" only one character is left at 2, too few
    // for another match.
    EXPECT_EQ(FindHighlight::matches(u"aaaa"_s, u"aa"_s), (std::vector<Range>{{0, 2}, {2, 2}}));
    EXPECT_EQ(FindHighlight::matches(u"aaa"_s, u"aa"_s), (std::vector<Range>{{0, 2}}));
}

TEST(FindHighlight, BlankQueryPaintsNothing)
{
    // An empty needle is found at every position by a plain search, so a query that trims to
    // nothing has to be settled before searching.
    for (const QString& query : {u""_s, u"   "_s, u"\t \t"_s})
        EXPECT_TRUE(FindHighlight::matches(u"Reunión"_s, query).empty()) << query.toStdString();
    // The returned text has to be equal run by run, with nothing split or marked as found.
    const InlineText text = InlineText::plain(u"Reunión"_s);
    EXPECT_EQ(FindHighlight::apply(text, u"  "_s), text);
}

TEST(FindHighlight, RangesCoverTheOriginalCharactersWhenFoldingChangesLengths)
{
    // The foundation's folding: decomposed accents dropped, simple case
    // folding ("ẞ" to "ß"; "ß" and ligatures keep their length).
    struct Case { QString text; QString query; std::vector<QString> expected; };
    // U+FB01 is one character and does not fold to "fi", so "fin" finds just the last word of its
    // case, while a query with the ligature itself matches. With "cafe", the first match is five
    // characters long and the second four, although the query is the same.
    const std::vector<Case> cases = {
        {u"Die STRAẞE ist lang"_s, u"straße"_s, {u"STRAẞE"_s}},
        {u"Maße und Masse"_s, u"ße"_s, {u"ße"_s}},
        {u"ß ß Reunión"_s, u"reunion"_s, {u"Reunión"_s}},
        {u"el \uFB01n del fin"_s, u"fin"_s, {u"fin"_s}},
        {u"el \uFB01n"_s, u"\uFB01N"_s, {u"\uFB01n"_s}},
        // Combining accents fold to nothing but stay inside the range, and
        // the matches after them land on the right characters.
        {u"una reunio\u0301n larga"_s, u"reunion"_s, {u"reunio\u0301n"_s}},
        {u"cafe\u0301 y cafe"_s, u"cafe"_s, {u"cafe\u0301"_s, u"cafe"_s}},
        {u"a\u0301\u0301\u0301 bca"_s, u"a"_s, {u"a\u0301\u0301\u0301"_s, u"a"_s}},
        {u"Reunio\u0301n"_s, u"reunión"_s, {u"Reunio\u0301n"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(painted(c.text, c.query), c.expected) << c.text.toStdString() << " / " << c.query.toStdString();
}

TEST(FindHighlight, PaintsAcrossRunsAndKeepsTheirStyles)
{
    // The match starts at 3 and is seven characters long: three in the bold run and four in the
    // run after it, so no single run holds the whole query.
    InlineText text;
    text.append({.text = u"la "_s});
    text.append({.text = u"Reu"_s, .bold = true});
    text.append({.text = u"nión final"_s});
    const InlineText result = FindHighlight::apply(text, u"reunion"_s);
    // Three runs become four. The match begins on an existing border but ends inside the last run,
    // which is split after "nión". The count is asserted because the lines below index the runs.
    ASSERT_EQ(result.runs.size(), 4u);
    EXPECT_EQ(result.runs[0], (InlineRun{.text = u"la "_s}));
    EXPECT_EQ(result.runs[1], (InlineRun{.text = u"Reu"_s, .bold = true, .found = true}));
    EXPECT_EQ(result.runs[2], (InlineRun{.text = u"nión"_s, .found = true}));
    EXPECT_EQ(result.runs[3], (InlineRun{.text = u" final"_s}));
    EXPECT_EQ(result.plainText(), text.plainText());
}

TEST(MarkdownInline, ShowsTextOnlyAndDropsBlockMarkers)
{
    struct Case { QString line; QString shown; };
    // Links and images leave only their label, entities are decoded, and HTML tags stay as literal
    // text.
    const std::vector<Case> cases = {
        {u"[texto](https://example.invalid/x)"_s, u"texto"_s},
        {u"<b>x</b>"_s, u"<b>x</b>"_s},
        {u"![alt](http://127.0.0.1:9/x.png)"_s, u"alt"_s},
        {u"1. uno"_s, u"uno"_s},
        {u"#### Nota"_s, u"Nota"_s},
        {u"> cita"_s, u"cita"_s},
        {u"****"_s, u""_s},
        {u"a &amp; b"_s, u"a & b"_s},
        {u"<script>alert(1)</script>"_s, u"<script>alert(1)</script>"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownInline::render(c.line).plainText(), c.shown) << c.line.toStdString();
}

TEST(MarkdownInline, StylesBoldItalicCodeAndStrikethrough)
{
    const InlineText text = MarkdownInline::render(u"**Marta** dijo *pronto* `npm ci` ~~no~~ [ver](https://x.invalid)"_s);
    // The link's label has no style of its own, so it shares a run with the space before it: "
    // ver".
    std::vector<InlineRun> expected = {
        {.text = u"Marta"_s, .bold = true},
        {.text = u" dijo "_s},
        {.text = u"pronto"_s, .italic = true},
        {.text = u" "_s},
        {.text = u"npm ci"_s, .code = true},
        {.text = u" "_s},
        {.text = u"no"_s, .strike = true},
        {.text = u" ver"_s},
    };
    EXPECT_EQ(text.runs, expected);
}

TEST(InlineText, RichTextEscapesEverythingAndNamesNoURL)
{
    InlineText text = MarkdownInline::render(u"<a href=\"https://x.invalid\">x</a> & <img src=\"http://127.0.0.1:9/\"> [l](https://y.invalid) ![a](https://z.invalid/i.png)"_s);
    const QString html = text.richText();
    // Typed HTML may appear only in escaped form, so its address stays visible as text. The
    // addresses of the Markdown link and image must not appear at all, not even escaped.
    EXPECT_FALSE(html.contains(u"<a"_s));
    EXPECT_FALSE(html.contains(u"<img"_s));
    EXPECT_FALSE(html.contains(u"y.invalid"_s));
    EXPECT_FALSE(html.contains(u"z.invalid"_s));
    EXPECT_TRUE(html.contains(u"&lt;a href=&quot;https://x.invalid&quot;&gt;"_s));
    EXPECT_TRUE(html.contains(u"&amp;"_s));
}
