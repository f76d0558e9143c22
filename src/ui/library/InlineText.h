#pragma once

#include <QString>

#include <vector>

namespace kavu {

// One run of a rendered line: plain text and the few styles drawn.
struct InlineRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;
    bool found = false; // painted by the find bar

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// A line of styled text as the Markdown renderer draws it. It carries no
// links, images or markup of its own: text from minutes and chat answers
// stays text.
struct InlineText {
    std::vector<InlineRun> runs;

    friend bool operator==(const InlineText&, const InlineText&) = default;

    static InlineText plain(const QString& text);
    QString plainText() const;
    // Markup for a QML Text in rich-text mode: every character escaped, only
    // our own tags (bold, italic, monospace, strike-out, find background).
    // Nothing in it can name a URL.
    QString richText() const;
    // Adds to `sink` a run, joined to the last one when the styles agree.
    void append(const InlineRun& run);
};

} // namespace kavu
