import QtQuick
import QtQuick.Layouts
import Kavu

// A meeting's processing state while it is not finished; nothing when done.
RowLayout {
    id: badge
    property string text
    property string symbol
    property string colourName
    // Shades that read as small text on the sidebar, plain or selected.
    readonly property color colour: colourName === "red" ? Theme.errorText
                                  : colourName === "blue" ? (Theme.dark ? "#8cafed" : "#1d57bc")
                                  : colourName === "purple" ? (Theme.dark ? "#c0a0e9" : "#7732cf")
                                  : Theme.warningText
    visible: text.length > 0
    spacing: 3
    SymbolImage {
        symbol: badge.symbol
        size: 11
        tint: badge.colour
    }
    Text {
        text: badge.text
        color: badge.colour
        font.pointSize: 8
        textFormat: Text.PlainText
    }
}
