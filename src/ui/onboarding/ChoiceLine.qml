import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// One choice shown as on or off; it cannot be clicked.
Rectangle {
    id: line
    property string title
    property bool on: false

    SystemColors { id: colors }

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.1)
    ToolTip.visible: hover.hovered
    ToolTip.text: line.on ? qsTranslate("Kavu", "activado") : qsTranslate("Kavu", "desactivado")
    HoverHandler { id: hover }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolImage {
            symbol: line.on ? "checkmark.circle.fill" : "circle"
            size: 12
            tint: line.on ? colors.green : Theme.secondaryText
        }
        Text {
            text: line.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            color: line.on ? Theme.primaryText : Theme.secondaryText
        }
    }
}
