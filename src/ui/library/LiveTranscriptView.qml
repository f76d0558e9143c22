import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The provisional live text of the running recording, over a
// LiveTranscriptViewModel that decides what shows.
ColumnLayout {
    id: root

    property var model            // the AppModel
    property string meetingID     // the meeting being recorded: its speaker names
    property int latest: 0        // newest lines shown; 0 shows every line

    spacing: 14

    LiveTranscriptViewModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
        latest: root.latest
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        SymbolImage {
            Layout.alignment: Qt.AlignTop
            symbol: "waveform"
            size: Theme.captionSize + 2
            tint: Theme.secondaryText
        }
        Text {
            objectName: "liveLabel"
            Layout.fillWidth: true
            text: vm.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
    }

    Text {
        objectName: "liveStatus"
        visible: vm.shows === "statusText"
        Layout.fillWidth: true
        text: vm.statusText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.secondaryText
    }

    RowLayout {
        objectName: "liveListening"
        visible: vm.shows === "listening"
        Layout.fillWidth: true
        spacing: 8
        BusyIndicator {
            running: parent.visible
            implicitWidth: 18
            implicitHeight: 18
        }
        Text {
            Layout.fillWidth: true
            text: vm.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
        }
    }

    Repeater {
        model: vm.lines
        delegate: RowLayout {
            id: line
            required property int index
            required property string time
            required property string name
            required property string text
            required property color speakerColor
            required property color speakerColorDark
            objectName: "liveLine-" + index
            Layout.fillWidth: true
            spacing: 12

            Text {
                Layout.preferredWidth: 48
                Layout.alignment: Qt.AlignTop
                topPadding: 1
                horizontalAlignment: Text.AlignRight
                text: line.time
                textFormat: Text.PlainText
                font.pixelSize: Theme.captionSize
                font.features: { "tnum": 1 }
                color: Theme.tertiaryText
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "speaker"
                    text: line.name
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionSize
                    font.bold: true
                    color: Theme.dark ? line.speakerColorDark : line.speakerColor
                }
                TextEdit {
                    objectName: "text"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: line.text
                    font.pixelSize: Theme.bodySize
                    color: Theme.primaryText
                }
            }
        }
    }
}
