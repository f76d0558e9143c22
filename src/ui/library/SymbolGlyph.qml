import QtQuick

// A system symbol drawn as a glyph: a stand-in until the shared symbol table
// exists, so these views run without it.
Text {
    id: glyph
    property string name
    readonly property var glyphs: ({
        "square": "\u2610",
        "checkmark.square": "\u2611",
        "checkmark.square.fill": "\u2611",
        "minus.square": "\u229f",
        "checkmark": "\u2713",
        "doc.on.doc": "\u274f",
        "questionmark.circle": "\u2370",
        "plus.circle": "\u2295",
        "xmark": "\u2715",
        "lightbulb": "\u2600",
        "person.wave.2": "\u263a",
        "waveform": "\u223f",
        "magnifyingglass": "\u2315",
        "paperplane": "\u27a4",
        "chevron.up": "\u2303",
        "chevron.down": "\u2304",
        "ellipsis.circle": "\u22ef",
        "text.bubble": "\u2637"
    })
    text: glyphs[name] !== undefined ? glyphs[name] : "\u25cf"
    textFormat: Text.PlainText
}
