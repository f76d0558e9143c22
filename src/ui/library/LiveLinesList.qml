import QtQuick
import QtQuick.Layouts

// The live draft lines of the recording in progress, oldest first; a plain
// stand-in for the live transcript view.
ColumnLayout {
    id: root

    property var lines: []

    readonly property color primaryColor: palette.windowText
    readonly property color secondaryColor: Qt.rgba(primaryColor.r, primaryColor.g, primaryColor.b, 0.55)

    spacing: 10

    Repeater {
        model: root.lines
        delegate: ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: root.primaryColor
            }
        }
    }
}
