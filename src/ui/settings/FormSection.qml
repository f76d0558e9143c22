import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// One group of a settings form: its header over a rounded box of rows.
ColumnLayout {
    id: section
    property string title
    default property alias content: body.data

    Layout.fillWidth: true
    spacing: 6

    Label {
        textFormat: Text.PlainText
        text: section.title
        visible: text.length > 0
        font.pixelSize: Theme.calloutSize
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 20
        radius: 8
        color: Qt.alpha(Theme.primaryText, 0.04)
        border.width: 1
        border.color: Qt.alpha(Theme.primaryText, 0.08)
        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }
}
