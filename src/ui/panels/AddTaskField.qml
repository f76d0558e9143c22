import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The entry field for a new to-do; the parent owns the text and the add action.
ColumnLayout {
    id: field

    property string draft // bound by the parent, never assigned here
    readonly property bool focused: input.activeFocus
    signal draftEdited(string text)
    signal add()

    // Typing breaks the field's own binding, so the parent's draft is copied in.
    onDraftChanged: if (input.text !== draft) input.text = draft
    Component.onCompleted: input.text = draft

    readonly property color secondaryColor: Theme.secondaryText

    spacing: 3

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 12
        radius: 8
        color: Qt.alpha(field.secondaryColor, 0.08)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 8

            Text {
                text: "\u2295"
                textFormat: Text.PlainText
                color: field.secondaryColor
            }
            TextField {
                id: input
                objectName: "taskInput"
                Layout.fillWidth: true
                background: null
                placeholderText: qsTranslate("Kavu", "Agregar tarea")
                onTextEdited: field.draftEdited(text)
                onAccepted: field.add()
            }
            ToolButton {
                objectName: "addButton"
                visible: field.draft.replace(/^[ \t]+|[ \t]+$/g, "").length > 0
                text: qsTranslate("Kavu", "Agregar")
                onClicked: field.add()
            }
        }
    }
    Text {
        visible: field.focused
        Layout.leftMargin: 10
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTranslate("Kavu", "Para alguien más, termina con su nombre: «Mandar el contrato — Marta».")
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: field.secondaryColor
    }
}
