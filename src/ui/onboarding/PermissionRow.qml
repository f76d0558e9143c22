import QtQuick
import QtQuick.Layouts
import Kavu

// One framed permission row: icon, title, the optional tag, a line on what it
// is for and the action at the end. A pending row is highlighted.
Rectangle {
    id: row
    property string icon
    property string title
    property bool optional: false
    property bool pending: false
    property string detail
    default property alias action: actionSlot.data

    SystemColors { id: colors }

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 24
    radius: 10
    color: pending ? Qt.rgba(colors.blue.r, colors.blue.g, colors.blue.b, 0.08)
                   : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.08)
    border.width: pending ? 1.5 : 0
    border.color: Qt.rgba(colors.blue.r, colors.blue.g, colors.blue.b, 0.7)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 22
            SymbolImage {
                anchors.centerIn: parent
                symbol: row.icon
                size: 20
                tint: row.pending ? colors.blue : Theme.secondaryText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Text {
                    objectName: "permissionTitle"
                    text: row.title
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    font.weight: row.pending ? Font.DemiBold : Font.Normal
                    color: Theme.primaryText
                }
                Rectangle {
                    visible: row.optional
                    implicitWidth: tag.implicitWidth + 12
                    implicitHeight: tag.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.15)
                    Text {
                        id: tag
                        anchors.centerIn: parent
                        text: qsTranslate("Kavu", "Opcional")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize - 1
                        font.weight: Font.Medium
                        color: Theme.secondaryText
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
        }
        RowLayout {
            id: actionSlot
            spacing: 6
        }
    }
}
