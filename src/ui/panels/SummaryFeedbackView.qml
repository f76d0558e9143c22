import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The rating line above the minutes, over a SummaryFeedbackView view model.
RowLayout {
    id: root

    required property var view

    readonly property color accent: palette.highlight
    readonly property color secondaryColor: Theme.secondaryText
    readonly property int captionSize: 10
    readonly property int headlineSize: 13

    spacing: 8

    // Pushes the line to the trailing edge.
    Item {
        Layout.fillWidth: true
    }

    Text {
        objectName: "prompt"
        text: root.view.prompt
        textFormat: Text.PlainText
        font.pixelSize: root.captionSize
        color: root.secondaryColor
    }

    Repeater {
        model: ["good", "bad"]

        delegate: ToolButton {
            id: thumb

            required property string modelData
            readonly property bool selected: modelData === "good" ? root.view.goodSelected : root.view.badSelected

            objectName: "thumb-" + modelData
            // The thumb, filled in the accent colour when the stored rating
            // is this one.
            text: modelData === "good" ? qsTranslate("Kavu", "Me sirvió") : qsTranslate("Kavu", "No me sirvió")
            display: AbstractButton.IconOnly
            icon.source: Theme.symbol((modelData === "good" ? "hand.thumbsup" : "hand.thumbsdown") + (selected ? ".fill" : ""))
            icon.color: selected ? root.accent : root.secondaryColor
            icon.width: 16
            icon.height: 16
            ToolTip.visible: hovered
            ToolTip.text: modelData === "good" ? qsTranslate("Kavu", "Me sirvió") : qsTranslate("Kavu", "No me sirvió")
            onClicked: root.view.press(modelData)

            // The form is made the first time this thumb opens it.
            property Popup form: null
            Connections {
                target: root.view
                function onChanged() {
                    if (root.view.formRating === thumb.modelData) {
                        if (thumb.form === null)
                            thumb.form = formComponent.createObject(thumb)
                        thumb.form.open()
                    } else if (thumb.form !== null) {
                        thumb.form.close()
                    }
                }
            }
            Component {
                id: formComponent
                Popup {
                    id: popup
                    objectName: "form-" + thumb.modelData
                    x: thumb.width - width
                    y: thumb.height
                    width: 340
                    margins: 8 // kept inside the window
                    focus: true // so Escape reaches it
                    padding: 16
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    // A popover closed by the user drops the draft.
                    onClosed: if (root.view.formRating === thumb.modelData) root.view.cancel()

                    contentItem: ColumnLayout {
                        spacing: 12

                        Text {
                            objectName: "formHeading"
                            text: root.view.formHeading
                            textFormat: Text.PlainText
                            font.pixelSize: root.headlineSize
                            font.bold: true
                        }
                        ColumnLayout {
                            spacing: 6
                            visible: root.view.issueRows.length > 0
                            Repeater {
                                model: root.view.issueRows
                                delegate: CheckBox {
                                    required property var modelData
                                    required property int index
                                    objectName: "issue-" + modelData.kind
                                    text: modelData.title
                                    checked: modelData.checked
                                    onToggled: root.view.setIssue(index, checked)
                                }
                            }
                        }
                        TextArea {
                            objectName: "comment"
                            Layout.fillWidth: true
                            Layout.minimumHeight: font.pixelSize * 3 * 1.4
                            Layout.maximumHeight: font.pixelSize * 6 * 1.4
                            wrapMode: TextArea.Wrap
                            placeholderText: root.view.commentPlaceholder
                            text: root.view.comment
                            onTextChanged: if (text !== root.view.comment) root.view.comment = text
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTranslate("Kavu", "Se envía a Kavu para mejorar los resúmenes. El resumen y la transcripción no se envían.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: root.captionSize
                            color: root.secondaryColor
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            Button {
                                objectName: "cancel"
                                text: qsTranslate("Kavu", "Cancelar")
                                onClicked: root.view.cancel()
                            }
                            DefaultButton {
                                objectName: "send"
                                text: qsTranslate("Kavu", "Enviar")
                                onClicked: root.view.send()
                            }
                        }
                    }
                }
            }
        }
    }
}
