/*
 * Turns a line of Markdown into styled runs by letting cmark-gfm build a tree and walking it once.
 * Entering or leaving a bold, italic or strikethrough node changes a depth counter, and text met
 * on the way becomes a run styled by the counters at that moment. A failing parser gives no
 * result, and the rendering entry point then falls back to the plain line.
 */
#include "MarkdownInline.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>

namespace kavu {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The strikethrough node type gets its number when the extension registers at run time, so it
// can't be a switch case and is recognised by its type name.
bool isStrikethrough(cmark_node* node)
{
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, "strikethrough") == 0;
}

// A node without a literal gives an empty string instead of passing null on.
QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

std::optional<InlineText> MarkdownInline::parse(const QString& line)
{
    cmark_gfm_core_extensions_ensure_registered();
    // CMARK_OPT_DEFAULT leaves CMARK_OPT_UNSAFE off; we render no HTML anyway.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return std::nullopt;
    // Without the extension, parsing still works and the tildes stay in the text.
    if (cmark_syntax_extension* strike = cmark_find_syntax_extension("strikethrough"))
        cmark_parser_attach_syntax_extension(parser.get(), strike);
    // The length must come from the UTF-8 bytes: "é" is one unit in the QString but two bytes
    // here.
    const QByteArray utf8 = line.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return std::nullopt;
    // Declared after the document, so it is freed before the tree it walks.
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
    if (!iter)
        return std::nullopt;

    InlineText result;
    // Depths rather than flags: when one bold span sits inside another, leaving the inner one
    // takes 2 to 1 and the rest of the outer span stays bold.
    int bold = 0, italic = 0, strike = 0;
    bool blockStarted = false; // a space between two blocks of one line
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const bool enter = event == CMARK_EVENT_ENTER;
        const int delta = enter ? 1 : -1;
        auto add = [&](const QString& text, bool code = false) {
            // For "# A" followed by a line "b", the paragraph sets blockStarted while "A" is
            // already there, so the result reads "A b". The first block gets no leading space
            // because there are no runs yet.
            if (blockStarted && !result.runs.empty())
                result.append({.text = QStringLiteral(" ")});
            blockStarted = false;
            result.append({.text = text, .bold = bold > 0, .italic = italic > 0, .code = code, .strike = strike > 0});
        };
        if (isStrikethrough(node)) {
            strike += delta;
            continue;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_STRONG:
            bold += delta;
            break;
        case CMARK_NODE_EMPH:
            italic += delta;
            break;
        // Leaf nodes such as text, code and breaks get an enter event but no exit event, so their
        // text is added once.
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            add(literal(node));
            break;
        case CMARK_NODE_CODE:
            add(literal(node), true);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            add(QStringLiteral(" "));
            break;
        case CMARK_NODE_HTML_BLOCK:
            add(literal(node).trimmed());
            break;
        case CMARK_NODE_CODE_BLOCK:
            add(literal(node).trimmed(), true);
            break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (enter)
                blockStarted = true;
            break;
        default:
            // Links and images keep only their text (an image's text is its
            // alt text); lists, quotes and breaks show nothing of their own.
            break;
        }
    }
    return result;
}

InlineText MarkdownInline::render(const QString& line)
{
    if (auto parsed = parse(line))
        return *parsed;
    return InlineText::plain(line);
}

} // namespace kavu
