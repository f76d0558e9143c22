import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The top of a meeting's page for now: its title with the rename field, and
// when it happened. A fuller header replaces this file.
ColumnLayout {
    id: root

    required property var page

    readonly property color primaryColor: palette.windowText
    readonly property color secondaryColor: Qt.rgba(primaryColor.r, primaryColor.g, primaryColor.b, 0.55)

    spacing: 6

    Text {
        objectName: "title"
        visible: !root.page.isEditingTitle
        Layout.fillWidth: true
        text: root.page.shownTitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 22
        font.bold: true
        color: root.primaryColor
    }
    TextField {
        id: titleField
        objectName: "titleField"
        visible: root.page.isEditingTitle
        Layout.fillWidth: true
        text: root.page.titleDraft
        font.pixelSize: 20
        onTextEdited: root.page.titleDraft = text
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onReturnPressed: root.page.commitTitle()
        Keys.onEnterPressed: root.page.commitTitle()
        Keys.onEscapePressed: root.page.cancelTitle()
    }
    Text {
        objectName: "when"
        Layout.fillWidth: true
        text: root.page.whenText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: root.secondaryColor
    }
}
