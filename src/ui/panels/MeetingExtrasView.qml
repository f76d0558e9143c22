import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import "qrc:/kavu/library"

// The user's own to-dos and notes under a meeting's minutes, over the
// AddedTasksSection and NotesSection view models.
ColumnLayout {
    id: root

    required property var tasks
    required property var notes

    // The page's colours, and local stand-ins for the theme's sizes.
    readonly property color primaryColor: palette.windowText
    readonly property color secondaryColor: Theme.secondaryText
    readonly property color tertiaryColor: Theme.tertiaryText
    readonly property int title3Size: 15
    readonly property int bodySize: 13
    readonly property int captionSize: 10

    spacing: 22

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 18
        spacing: 8

        Text {
            objectName: "tasksHeading"
            visible: root.tasks.rows.length > 0
            text: qsTranslate("Kavu", "Tareas que agregaste")
            textFormat: Text.PlainText
            font.pixelSize: root.title3Size
            font.bold: true
            color: root.primaryColor
        }
        Repeater {
            model: root.tasks.rows
            delegate: RowLayout {
                required property var modelData
                required property int index
                objectName: "addedTask-" + index
                Layout.fillWidth: true
                spacing: 8
                ToolButton {
                    objectName: "box"
                    padding: 0
                    contentItem: SymbolGlyph {
                        name: modelData.symbol
                        font.pixelSize: root.bodySize + 2
                        color: modelData.status === "done" ? "green" : root.secondaryColor
                    }
                    PlainToolTip {
                        visible: parent.hovered
                        text: modelData.help
                    }
                    onClicked: root.tasks.toggle(index)
                }
                Text {
                    text: modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: root.bodySize
                    font.strikeout: modelData.struck
                    color: modelData.struck ? root.secondaryColor : root.primaryColor
                }
                Text {
                    visible: modelData.owner.length > 0
                    text: "\u2014 " + modelData.owner
                    textFormat: Text.PlainText
                    font.pixelSize: root.bodySize
                    color: root.secondaryColor
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "delete"
                    text: "\u2715"
                    palette.buttonText: root.secondaryColor
                    ToolTip.visible: hovered
                    ToolTip.text: qsTranslate("Kavu", "Eliminar tarea")
                    Accessible.name: qsTranslate("Kavu", "Eliminar tarea")
                    onClicked: root.tasks.remove(index)
                }
            }
        }
        AddTaskField {
            Layout.fillWidth: true
            draft: root.tasks.draft
            onDraftEdited: text => root.tasks.draft = text
            onAdd: root.tasks.add()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Text {
            text: qsTranslate("Kavu", "Mis notas")
            textFormat: Text.PlainText
            font.pixelSize: root.title3Size
            font.bold: true
            color: root.primaryColor
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.max(90, editor.implicitHeight)
            radius: 8
            color: Qt.alpha(root.secondaryColor, 0.08)

            TextArea {
                id: editor
                objectName: "notesEditor"
                anchors.fill: parent
                padding: 6
                background: null
                wrapMode: TextArea.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: root.bodySize
                onTextChanged: if (text !== root.notes.draft) root.notes.draft = text
                Component.onCompleted: text = root.notes.draft
                // Typing breaks a binding, so loaded notes are copied in.
                Connections {
                    target: root.notes
                    function onDraftChanged() {
                        if (editor.text !== root.notes.draft)
                            editor.text = root.notes.draft
                    }
                }
            }
            Text {
                objectName: "notesPlaceholder"
                visible: root.notes.draft.length === 0
                x: 11
                y: 6
                width: parent.width - 22
                wrapMode: Text.Wrap
                text: qsTranslate("Kavu", "Lo que quieras recordar y no se dijo en la reunión: contexto, ideas, links…")
                textFormat: Text.PlainText
                font.pixelSize: root.bodySize
                color: root.tertiaryColor
            }
        }
        Text {
            objectName: "notesUse"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTranslate("Kavu", "Kavu las usa en el aviso antes de la próxima reunión, en el chat y al volver a resumir (se envían a la nube con la reunión). No van en el seguimiento.")
            textFormat: Text.PlainText
            font.pixelSize: root.captionSize
            color: root.secondaryColor
        }
    }
}
