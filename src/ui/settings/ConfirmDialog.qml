import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// A modal confirmation: a title, a message and its buttons, the destructive
// ones in red. `buttons` is [{id, text, role: "destructive" | "cancel" | ""}];
// a press reports its id and closes; `dismissed` follows every close.
PlainDialog {
    id: dialog
    property string message
    property var buttons: []
    signal pressed(string id)
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 380
    closePolicy: Popup.CloseOnEscape
    onClosed: dismissed()

    // The message wraps at the dialog's own width, which does not follow it.
    contentItem: Item {
        implicitHeight: messageLabel.implicitHeight
        Label {
            id: messageLabel
            width: parent.width
            text: dialog.message
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryText
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Repeater {
            model: dialog.buttons
            Button {
                objectName: "dialog_" + modelData.id
                Layout.bottomMargin: 12
                Layout.rightMargin: index === dialog.buttons.length - 1 ? 12 : 0
                text: modelData.text
                palette.buttonText: modelData.role === "destructive" ? Theme.errorText : Theme.primaryText
                highlighted: modelData.role === "destructive"
                onClicked: {
                    dialog.pressed(modelData.id)
                    dialog.close()
                }
            }
        }
    }
}
