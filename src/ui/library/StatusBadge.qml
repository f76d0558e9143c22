import QtQuick
import QtQuick.Layouts
import Kavu

// A meeting's processing state while it is not finished; nothing when done.
RowLayout {
    id: badge
    property string text
    property string symbol
    property string colourName
    readonly property color colour: colourName === "red" ? Theme.errorText
                                  : colourName === "blue" ? "#2f6fdf"
                                  : colourName === "purple" ? "#8a4fd6"
                                  : Theme.warningText
    visible: text.length > 0
    spacing: 3
    SymbolImage {
        symbol: badge.symbol
        size: 11
        opacity: 0.9
    }
    Text {
        text: badge.text
        color: badge.colour
        font.pointSize: 8
        textFormat: Text.PlainText
    }
}
