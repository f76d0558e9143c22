import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The red banner while this meeting is being recorded. Its view model ticks
// once a second, so only the banner redraws.
Rectangle {
    id: root

    property var model // the AppModel

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: Qt.alpha(Theme.red, 0.1)

    RecordingBannerViewModel {
        id: vm
        model: root.model
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: Theme.red
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            Text {
                objectName: "bannerHeading"
                // Lets the column take the banner's room, so the stop button
                // stays at its end when there is no hint.
                Layout.fillWidth: true
                text: vm.heading
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Text {
                objectName: "bannerHint"
                visible: vm.hint.length > 0
                Layout.fillWidth: true
                text: vm.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryText
            }
        }
        Item { implicitWidth: 8 }
        DefaultButton {
            objectName: "stopButton"
            Layout.alignment: Qt.AlignVCenter
            text: vm.stopTitle
            fill: Theme.redFill
            onClicked: vm.stop()
        }
    }
}
