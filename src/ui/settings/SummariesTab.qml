import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The summaries tab: what Kavu knows of the user, the credit line, the
// weekly digest, and the remembered voices.
ColumnLayout {
    id: tab
    property QtObject settings
    readonly property QtObject appModel: settings.model

    spacing: 14

    component Field: ColumnLayout {
        id: field
        property string label
        property string placeholder
        property string text
        property int minLines: 1
        property int maxLines: 1
        signal edited(string text)
        Layout.fillWidth: true
        spacing: 3
        Label { text: field.label; font.pixelSize: Theme.bodySize; color: Theme.primaryText }
        TextArea {
            id: area
            objectName: field.objectName + "Area"
            Layout.fillWidth: true
            FontMetrics { id: metrics; font: area.font }
            Layout.preferredHeight: Math.min(Math.max(contentHeight, metrics.height * field.minLines),
                                             metrics.height * field.maxLines) + topPadding + bottomPadding
            wrapMode: field.maxLines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
            textFormat: TextEdit.PlainText
            placeholderText: field.placeholder
            text: field.text
            onTextChanged: if (text !== field.text) field.edited(text)
            Keys.onReturnPressed: event => event.accepted = field.maxLines === 1
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Tú y tus resúmenes")
        Field {
            objectName: "userName"
            label: qsTranslate("Kavu", "Tu nombre")
            placeholder: qsTranslate("Kavu", "p. ej. Irene")
            text: tab.appModel.userName
            onEdited: text => tab.appModel.userName = text
        }
        Field {
            objectName: "userRole"
            label: qsTranslate("Kavu", "Tu rol")
            placeholder: qsTranslate("Kavu", "p. ej. Marketing")
            text: tab.appModel.userRole
            onEdited: text => tab.appModel.userRole = text
        }
        Field {
            objectName: "userContext"
            label: qsTranslate("Kavu", "Tu día a día")
            placeholder: qsTranslate("Kavu", "Lidero un equipo de 6 desarrolladores…")
            minLines: 2
            maxLines: 4
            text: tab.appModel.userContext
            onEdited: text => tab.appModel.userContext = text
        }
        Field {
            objectName: "summaryStyle"
            label: qsTranslate("Kavu", "¿Cómo te gustan tus resúmenes?")
            placeholder: qsTranslate("Kavu", "p. ej. más cortos, y siempre dime riesgos y fechas")
            maxLines: 3
            text: tab.appModel.summaryStyle
            onEdited: text => tab.appModel.summaryStyle = text
        }
        Field {
            objectName: "vocabulary"
            label: qsTranslate("Kavu", "Nombres y palabras de tu trabajo")
            placeholder: qsTranslate("Kavu", "p. ej. Teodoro, Zapier, Cliente Norte")
            maxLines: 3
            text: tab.appModel.vocabulary
            onEdited: text => tab.appModel.vocabulary = text
        }
        Caption { text: qsTranslate("Kavu", "Kavu los escribe bien en la transcripción y el resumen. Sepáralos con comas.") }
        Caption { text: qsTranslate("Kavu", "Con tu nombre Kavu sabe cuáles tareas son tuyas, y con tu rol agrega un seguimiento pensado para ti. Lo de tus resúmenes se aplica a partir de la siguiente reunión.") }
        FormToggle {
            objectName: "creditLine"
            text: qsTranslate("Kavu", "Agregar «Notas tomadas con Kavu» al copiar el resumen o el seguimiento")
            on: tab.settings.creditLine
            onFlipped: value => tab.settings.creditLine = value
        }
        FormToggle {
            objectName: "weeklyDigest"
            text: qsTranslate("Kavu", "Resumen de tu semana los viernes")
            on: tab.appModel.weeklyDigestEnabled
            onFlipped: value => tab.appModel.weeklyDigestEnabled = value
        }
        Caption { text: qsTranslate("Kavu", "El viernes a las 4 de la tarde, Kavu te avisa en qué quedaste esta semana y qué te deben los demás.") }
    }

    FormSection {
        title: qsTranslate("Kavu", "Voces")
        FormToggle {
            objectName: "rememberVoices"
            text: qsTranslate("Kavu", "Recordar voces")
            on: tab.settings.voicesEnabled
            onFlipped: value => tab.settings.flipVoiceMemory(value)
        }
        Caption {
            text: qsTranslate("Kavu", "Cuando nombras a alguien, Kavu reconoce su voz en las siguientes reuniones: lo nombra solo si está seguro o te pregunta “¿Es Tomás?”. Se guarda solo en esta computadora, nunca se envía, y lo borras cuando quieras. Pide permiso a quienes vayas a reconocer.")
        }
        Repeater {
            model: tab.settings.voices
            RowLayout {
                objectName: "voice_" + modelData.name
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 1
                    Label { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: Theme.bodySize }
                    Label {
                        text: modelData.summary
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "deleteVoice_" + modelData.name
                    flat: true
                    icon.source: Theme.symbol("trash")
                    icon.color: Theme.errorText
                    Accessible.name: qsTranslate("Kavu", "Borrar")
                    PlainToolTip {
                        visible: parent.hovered
                        text: qsTranslate("Kavu", "Borrar la voz de %1").arg(modelData.name)
                    }
                    onClicked: tab.settings.askDeleteVoice(modelData.id)
                }
            }
        }
        Button {
            objectName: "deleteAllVoices"
            visible: tab.settings.hasVoiceData
            text: qsTranslate("Kavu", "Borrar todas las voces…")
            palette.buttonText: Theme.errorText
            onClicked: tab.settings.askDeleteAllVoices = true
        }
    }

    ConfirmDialog {
        id: disableDialog
        objectName: "disableVoicesDialog"
        title: qsTranslate("Kavu", "¿Borrar también las voces guardadas?")
        message: qsTranslate("Kavu", "Kavu dejará de aprender y reconocer voces. Si las conservas, volverá a usarlas al activar la opción de nuevo.")
        buttons: [{id: "delete", text: qsTranslate("Kavu", "Borrar voces y desactivar"), role: "destructive"},
                  {id: "keep", text: qsTranslate("Kavu", "Desactivar y conservarlas"), role: ""},
                  {id: "cancel", text: qsTranslate("Kavu", "Cancelar"), role: "cancel"}]
        onPressed: id => {
            if (id === "delete") tab.settings.deleteVoicesAndDisable()
            else if (id === "keep") tab.settings.disableKeepingVoices()
        }
        onDismissed: tab.settings.closeDisableDialog()
    }
    ConfirmDialog {
        id: deleteAllDialog
        objectName: "deleteAllVoicesDialog"
        title: qsTranslate("Kavu", "¿Borrar todas las voces?")
        message: qsTranslate("Kavu", "Se borran las voces de todas las personas y las huellas guardadas con cada reunión. Los nombres que ya pusiste en las reuniones se quedan.")
        buttons: [{id: "delete", text: qsTranslate("Kavu", "Borrar todas"), role: "destructive"},
                  {id: "cancel", text: qsTranslate("Kavu", "Cancelar"), role: "cancel"}]
        onPressed: id => { if (id === "delete") tab.settings.deleteAllVoices() }
        onDismissed: tab.settings.askDeleteAllVoices = false
    }
    ConfirmDialog {
        id: voiceDialog
        objectName: "deleteVoiceDialog"
        title: qsTranslate("Kavu", "¿Borrar la voz de %1?").arg(tab.settings.voiceToDeleteName)
        message: qsTranslate("Kavu", "Kavu dejará de reconocer a esta persona. Su nombre se queda en las reuniones donde ya lo pusiste.")
        buttons: [{id: "delete", text: qsTranslate("Kavu", "Borrar"), role: "destructive"},
                  {id: "cancel", text: qsTranslate("Kavu", "Cancelar"), role: "cancel"}]
        onPressed: id => { if (id === "delete") tab.settings.confirmDeleteVoice() }
        onDismissed: tab.settings.closeVoiceDialog()
    }
    Connections {
        target: tab.settings
        function onSummariesChanged() {
            if (tab.settings.askDeleteVoicesOnDisable && !disableDialog.opened) disableDialog.open()
            if (tab.settings.askDeleteAllVoices && !deleteAllDialog.opened) deleteAllDialog.open()
            if (tab.settings.voiceToDelete.length > 0 && !voiceDialog.opened) voiceDialog.open()
        }
    }
}
