import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The voices the transcript found, one chip each (never the user), with the
// suggestion beside a chip and the rename popover under it.
FlowRow {
    id: root

    required property var page
    readonly property var row: page.participants
    readonly property color accent: palette.highlight

    spacing: 6

    Text {
        text: qsTranslate("Kavu", "Participantes:")
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
    }

    Repeater {
        model: root.row.chips
        delegate: Row {
            id: entry
            required property var modelData
            readonly property color speakerColor: root.page.speakerColor(modelData.raw, root.accent, Theme.dark)
            objectName: "chipEntry-" + modelData.raw
            spacing: 6

            Button {
                id: chip
                objectName: "chip-" + entry.modelData.raw
                flat: true
                enabled: !entry.modelData.disabled
                leftPadding: 8
                rightPadding: 8
                topPadding: 2
                bottomPadding: 2
                hoverEnabled: true
                PlainToolTip {
                    visible: parent.hovered
                    text: entry.modelData.help
                }
                contentItem: Row {
                    spacing: 3
                    SymbolGlyph {
                        visible: entry.modelData.recognized
                        name: "waveform"
                        font.pixelSize: 11
                        color: entry.speakerColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "chipLabel"
                        text: entry.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.Medium
                        color: entry.speakerColor
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(entry.speakerColor, 0.15)
                }
                onClicked: {
                    if (chip.popover === null)
                        chip.popover = popoverComponent.createObject(chip)
                    chip.popover.draft = entry.modelData.label
                    chip.popover.open()
                }

                // Made the first time the chip is clicked.
                property Popup popover: null
                Component {
                    id: popoverComponent
                    Popup {
                        id: popover
                        objectName: "renamePopover"
                        property string draft
                        y: chip.height + 4
                        padding: 14
                        focus: true
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                        onOpened: nameField.forceActiveFocus()

                        function save(name) {
                            root.page.renameSpeaker(entry.modelData.raw, name)
                            close()
                        }

                        contentItem: ColumnLayout {
                            spacing: 8
                            Text {
                                text: qsTranslate("Kavu", "Nombre de este participante")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.headlineSize
                                font.bold: true
                                color: Theme.primaryText
                            }
                            TextField {
                                id: nameField
                                objectName: "nameField"
                                Layout.preferredWidth: 220
                                placeholderText: qsTranslate("Kavu", "Nombre")
                                text: popover.draft
                                onTextEdited: popover.draft = text
                                Keys.onReturnPressed: popover.save(popover.draft)
                                Keys.onEnterPressed: popover.save(popover.draft)
                                Keys.onEscapePressed: popover.close()
                            }
                            Text {
                                visible: entry.modelData.invitees.length > 0
                                text: qsTranslate("Kavu", "Invitados:")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                            Repeater {
                                model: entry.modelData.invitees
                                delegate: KavuLinkButton {
                                    required property string modelData
                                    objectName: "invitee-" + modelData
                                    text: modelData
                                    font.pixelSize: Theme.calloutSize
                                    onClicked: {
                                        popover.draft = modelData
                                        popover.save(modelData)
                                    }
                                }
                            }
                            Text {
                                Layout.preferredWidth: 220
                                text: qsTranslate("Kavu", "Se aplica a la transcripción y al resumen. Déjalo vacío para volver a la etiqueta original.")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                            RowLayout {
                                visible: entry.modelData.voiceNote !== ""
                                Layout.preferredWidth: 220
                                spacing: 4
                                SymbolGlyph {
                                    Layout.alignment: Qt.AlignTop
                                    name: "waveform"
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryText
                                }
                                Text {
                                    objectName: "voiceNote"
                                    Layout.fillWidth: true
                                    text: entry.modelData.voiceNote
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryText
                                }
                            }
                            Rectangle {
                                visible: entry.modelData.recognized
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Theme.tertiaryText
                            }
                            Text {
                                visible: entry.modelData.recognized
                                Layout.preferredWidth: 220
                                text: qsTranslate("Kavu", "Kavu lo reconoció por su voz (%1 % de parecido).").arg(entry.modelData.recognizedPercent)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                            KavuLinkButton {
                                objectName: "rejectMatch"
                                visible: entry.modelData.recognized
                                text: qsTranslate("Kavu", "No es %1").arg(entry.modelData.recognizedName)
                                font.pixelSize: Theme.calloutSize
                                onClicked: {
                                    root.page.rejectVoiceMatch(entry.modelData.raw)
                                    popover.close()
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Item { Layout.fillWidth: true }
                                Button {
                                    objectName: "cancelRename"
                                    text: qsTranslate("Kavu", "Cancelar")
                                    onClicked: popover.close()
                                }
                                DefaultButton {
                                    objectName: "saveRename"
                                    text: qsTranslate("Kavu", "Guardar")
                                    onClicked: popover.save(popover.draft)
                                }
                            }
                            Rectangle {
                                visible: entry.modelData.mergeTargets.length > 0
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Theme.tertiaryText
                            }
                            Text {
                                visible: entry.modelData.mergeTargets.length > 0
                                text: qsTranslate("Kavu", "¿Es la misma persona que otro participante?")
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.calloutSize
                                color: Theme.primaryText
                            }
                            Repeater {
                                model: entry.modelData.mergeTargets
                                delegate: KavuLinkButton {
                                    required property var modelData
                                    objectName: "merge-" + modelData.raw
                                    text: "\u21c4 " + qsTranslate("Kavu", "Unir con %1").arg(modelData.label)
                                    font.pixelSize: Theme.calloutSize
                                    onClicked: {
                                        root.page.mergeSpeaker(entry.modelData.raw, modelData.raw)
                                        popover.close()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // At most one suggestion beside the chip, made only when there
            // is one: most chips have none.
            Loader {
                active: entry.modelData.suggestion.kind !== "none"
                visible: active
                sourceComponent: Component {
                    Rectangle {
                        objectName: "suggestion-" + entry.modelData.raw
                        readonly property var suggestion: entry.modelData.suggestion
                        readonly property bool isVoice: suggestion.kind === "voice"
                        visible: suggestion.kind !== "none"
                        width: visible ? suggestionRow.implicitWidth + 12 : 0
                        height: visible ? suggestionRow.implicitHeight + 4 : 0
                        radius: height / 2
                        color: Qt.alpha(Theme.tertiaryText, 0.5 * Theme.tertiaryText.a)
                        HoverHandler { id: suggestionHover }
                        PlainToolTip {
                            visible: suggestionHover.hovered && !yes.hovered && !no.hovered
                            text: parent.suggestion.help
                        }

                        Row {
                            id: suggestionRow
                            x: 6
                            y: 2
                            spacing: 4
                            SymbolGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                name: parent.parent.isVoice ? "waveform" : "text.bubble"
                                font.pixelSize: 11
                                color: Theme.secondaryText
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTranslate("Kavu", "¿Es %1?").arg(parent.parent.suggestion.name)
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.calloutSize
                                color: Theme.primaryText
                            }
                            Button {
                                id: yes
                                objectName: "suggestionYes"
                                text: qsTranslate("Kavu", "Sí")
                                enabled: !entry.modelData.disabled
                                font.pixelSize: Theme.captionSize
                                padding: 2
                                hoverEnabled: true
                                PlainToolTip {
                                    visible: parent.hovered
                                    text: parent.parent.parent.isVoice
                                        ? qsTranslate("Kavu", "Ponerle %1 y recordar mejor su voz").arg(parent.parent.parent.suggestion.name)
                                        : qsTranslate("Kavu", "Ponerle %1 en la transcripción y el resumen").arg(parent.parent.parent.suggestion.name)
                                }
                                onClicked: root.page.confirmSuggestion(entry.modelData.raw)
                            }
                            Button {
                                id: no
                                objectName: "suggestionNo"
                                text: qsTranslate("Kavu", "No")
                                enabled: !entry.modelData.disabled
                                font.pixelSize: Theme.captionSize
                                padding: 2
                                hoverEnabled: true
                                ToolTip.visible: hovered
                                ToolTip.text: qsTranslate("Kavu", "Dejarlo sin nombre; puedes ponerle otro con un clic en su etiqueta")
                                onClicked: parent.parent.isVoice ? root.page.rejectVoiceMatch(entry.modelData.raw)
                                                                 : root.page.dismissNameSuggestion(entry.modelData.raw)
                            }
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "renameHint"
        visible: root.row.hint
        text: qsTranslate("Kavu", "Clic en un nombre para renombrarlo")
        textFormat: Text.PlainText
        font.pixelSize: Theme.captionSize
        color: Theme.tertiaryText
    }
    Text {
        objectName: "importNote"
        visible: root.row.importNote
        text: qsTranslate("Kavu", "Tú eres una de estas voces: ponle tu nombre a la tuya para que tus tareas aparezcan como tuyas.")
        textFormat: Text.PlainText
        font.pixelSize: Theme.captionSize
        color: Theme.secondaryText
    }
}
