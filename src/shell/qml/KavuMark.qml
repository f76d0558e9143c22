import QtQuick
import Kavu

// The logo: four coral bars, and with showsNotes an arrow and three note lines.
Row {
    id: mark
    property bool showsNotes: false
    property real markHeight: 40
    readonly property var barHeights: [0.46, 0.92, 0.66, 0.38]
    readonly property var noteWidths: [1.0, 0.8, 0.55]

    spacing: markHeight * 0.25
    height: markHeight
    Accessible.ignored: true

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: mark.markHeight * 0.09
        height: mark.markHeight
        Repeater {
            model: mark.barHeights
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: mark.markHeight * 0.16
                height: mark.markHeight * modelData
                radius: width / 2
                color: Theme.kavuCoral
            }
        }
    }

    Text {
        visible: mark.showsNotes
        anchors.verticalCenter: parent.verticalCenter
        text: "→"
        font.pointSize: Math.max(1, mark.markHeight * 0.3)
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }

    Column {
        visible: mark.showsNotes
        anchors.verticalCenter: parent.verticalCenter
        spacing: mark.markHeight * 0.14
        Repeater {
            model: mark.noteWidths
            Rectangle {
                width: mark.markHeight * 0.8 * modelData
                height: mark.markHeight * 0.12
                radius: height / 2
                color: Theme.primaryText
                opacity: 0.75
            }
        }
    }
}
