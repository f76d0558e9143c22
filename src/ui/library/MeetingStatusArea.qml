import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The end of the header: the recording banner, the progress line, a missing
// track's warning, a problem with its repair button, or the status detail.
Item {
    id: root

    required property var page
    property var model: null
    readonly property string kind: page.statusKind

    visible: kind !== "none"
    implicitHeight: visible ? content.implicitHeight : 0
    implicitWidth: content.implicitWidth

    Loader {
        id: content
        objectName: "status-" + root.kind
        width: root.width
        sourceComponent: root.kind === "banner" ? banner
            : root.kind === "progress" ? progress
            : root.kind === "trackWarning" || root.kind === "problem" ? warning
            : root.kind === "detail" ? detail : null
    }

    Component {
        id: banner
        RecordingBanner { model: root.model }
    }
    Component {
        id: progress
        ColumnLayout {
            spacing: 6
            // A still glyph and a clock that moves once a second, only while
            // it can be seen: a spinner redrew the whole window without end.
            Timer {
                interval: 1000
                repeat: true
                running: root.visible && root.Window.window !== null
                         && root.Window.window.visibility !== Window.Minimized
                         && root.Window.window.visibility !== Window.Hidden
                onTriggered: root.page.tickStatus()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SymbolImage {
                    symbol: "hourglass"
                    size: 16
                    tint: Theme.secondaryText
                }
                Text {
                    objectName: "statusMessage"
                    // Its own width at most, so the time follows it.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: root.page.statusMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
                Text {
                    objectName: "statusElapsed"
                    visible: root.page.statusElapsed !== ""
                    text: "· " + root.page.statusElapsed
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.calloutSize
                    font.features: { "tnum": 1 }
                    color: Theme.secondaryText
                }
                Item { Layout.fillWidth: true }
            }
            ProgressBar {
                objectName: "statusProgress"
                visible: root.page.statusProgress !== null && root.page.statusProgress !== undefined
                Layout.fillWidth: true
                from: 0
                to: 1
                value: visible ? root.page.statusProgress : 0
            }
        }
    }
    Component {
        id: warning
        RowLayout {
            spacing: 10
            HoverHandler { id: rowHover }
            PlainToolTip {
                visible: rowHover.hovered && root.page.statusTooltip !== ""
                text: root.page.statusTooltip
            }
            Text {
                text: "\u26a0"
                font.pixelSize: 15
                color: Theme.orange
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "statusMessage"
                    Layout.fillWidth: true
                    text: root.page.statusMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
                // Why it failed, where the user looks: not only on hover.
                Text {
                    objectName: "statusReason"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.page.statusTooltip
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
            }
            Button {
                objectName: "statusAction"
                text: root.page.statusActionTitle
                font.pixelSize: Theme.captionSize
                onClicked: root.page.runStatusAction()
            }
        }
    }
    Component {
        id: detail
        Text {
            objectName: "statusMessage"
            text: root.page.statusMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryText
        }
    }
}
