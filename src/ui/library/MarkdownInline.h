#pragma once

#include "ui/library/InlineText.h"

#include <QString>

#include <optional>

namespace kavu {

// One line of Markdown with the full syntax (a list number, quote mark or
// heading marker at its start is read and not shown) turned into styled
// text. Links lose their target and keep their text, images show their alt
// text, raw HTML shows as the text it is. The parser runs without its unsafe
// option.
class MarkdownInline {
public:
    MarkdownInline() = delete;

    // Nothing when the parser fails; the caller then shows the plain line.
    static std::optional<InlineText> parse(const QString& line);
    // parse(), else the line as plain text.
    static InlineText render(const QString& line);
};

} // namespace kavu
