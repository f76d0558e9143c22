import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// A one-time tip or question. It only draws and forwards the two answers;
// whether it shows and what the answers do belong to the caller.
Rectangle {
    id: tip

    property string icon
    property string text
    property string primary // empty: no main button
    property string dismissTitle
    signal action()
    signal dismiss()

    readonly property color accent: palette.accent
    // The symbol in the accent's shade that stands out on the card.
    readonly property color ink: Theme.readableOn(accent, Qt.tint(palette.window, color), 3)
    readonly property int calloutSize: Theme.calloutSize
    readonly property int title3Size: Theme.title3Size

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.08)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        SymbolImage {
            Layout.alignment: Qt.AlignTop
            symbol: tip.icon
            tint: tip.ink
            size: tip.title3Size + 3
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "tipText"
                Layout.fillWidth: true
                text: tip.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: tip.calloutSize
                color: tip.palette.windowText
            }
            RowLayout {
                spacing: 10
                DefaultButton {
                    objectName: "tipPrimary"
                    visible: tip.primary.length > 0
                    text: tip.primary
                    font.pixelSize: tip.calloutSize
                    onClicked: tip.action()
                }
                Button {
                    objectName: "tipDismiss"
                    text: tip.dismissTitle
                    font.pixelSize: tip.calloutSize
                    onClicked: tip.dismiss()
                }
            }
        }
    }
}
