import QtQuick
import QtQuick.Controls
import Kavu

// A project on a row: its "#name" opens it, the cross takes it off.
Rectangle {
    id: root

    property string name
    property string removeHelp

    signal open()
    signal remove()

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 6
    radius: height / 2
    color: Qt.alpha(Theme.kavuCoral, 0.15)

    Row {
        id: content
        x: 8
        y: 3
        spacing: 4
        AbstractButton {
            id: openButton
            objectName: "openProject"
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: qsTranslate("Kavu", "Abrir el proyecto")
            contentItem: Text {
                objectName: "projectName"
                // The project's own name, never looked up for translation.
                text: root.name
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                color: Theme.primaryText
            }
            onClicked: root.open()
        }
        AbstractButton {
            objectName: "removeProject"
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            PlainToolTip {
                visible: parent.hovered
                text: root.removeHelp
            }
            contentItem: Text {
                text: "\u2715"
                font.pixelSize: Theme.captionSize - 1
                font.bold: true
                color: Theme.secondaryText
            }
            onClicked: root.remove()
        }
    }
}
