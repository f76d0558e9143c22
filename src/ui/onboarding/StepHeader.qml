import QtQuick
import QtQuick.Layouts
import Kavu

// A step's header: an optional symbol in a tinted circle, the title in the
// brand font and the subtitle.
ColumnLayout {
    id: header
    property string icon
    property string title
    property string subtitle
    readonly property color accent: Theme.kavuCoral

    spacing: 8
    Layout.fillWidth: true
    Layout.bottomMargin: 20

    Rectangle {
        objectName: "stepHeaderIcon"
        visible: header.icon.length > 0
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        width: 52
        height: 52
        radius: 26
        color: Qt.rgba(header.accent.r, header.accent.g, header.accent.b, 0.12)
        SymbolImage {
            anchors.centerIn: parent
            symbol: header.icon
            size: 26
            tint: header.accent
        }
    }
    Text {
        objectName: "stepHeaderTitle"
        Layout.fillWidth: true
        text: header.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: Theme.title(24)
        color: Theme.primaryText
    }
    Text {
        objectName: "stepHeaderSubtitle"
        visible: header.subtitle.length > 0
        Layout.fillWidth: true
        text: header.subtitle
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.secondaryText
    }
}
