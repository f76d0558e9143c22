import QtQuick
import QtQuick.Controls

// The dialog every screen uses: its title can hold a name, so the header
// shows it as plain text.
Dialog {
    id: dialog
    header: Label {
        objectName: "dialogTitle"
        text: dialog.title
        visible: dialog.title.length > 0
        textFormat: Text.PlainText
        elide: Label.ElideRight
        font.bold: true
        padding: 12
        bottomPadding: 0
    }
}
