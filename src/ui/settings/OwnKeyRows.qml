import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The user's own API key: typed into a masked field and kept only in the
// desktop's keyring; tested with one small request; deleted at once.
ColumnLayout {
    id: rows
    property QtObject settings

    Layout.fillWidth: true
    spacing: 8

    FormRow {
        objectName: "keyEntry"
        visible: !rows.settings.hasAPIKey
        label: qsTranslate("Kavu", "Tu API key")
        TextField {
            objectName: "apiKeyField"
            Layout.preferredWidth: 260
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            text: rows.settings.apiKeyInput
            onTextEdited: rows.settings.apiKeyInput = text
            onAccepted: focus = false
        }
    }
    Button {
        objectName: "saveKey"
        visible: !rows.settings.hasAPIKey
        enabled: rows.settings.canSaveKey
        text: qsTranslate("Kavu", "Guardar en el anillo de claves")
        onClicked: rows.settings.saveAPIKey()
    }

    FormRow {
        objectName: "keySaved"
        visible: rows.settings.hasAPIKey
        label: qsTranslate("Kavu", "Tu API key")
        SymbolImage { symbol: "key.fill"; size: 14; tint: Theme.greenText }
        Label {
            text: qsTranslate("Kavu", "Guardada en el anillo de claves")
            color: Theme.greenText
            font.pixelSize: Theme.bodySize
        }
    }
    RowLayout {
        visible: rows.settings.hasAPIKey
        Button {
            objectName: "testKey"
            enabled: !rows.settings.isTestingKey
            text: rows.settings.isTestingKey ? qsTranslate("Kavu", "Probando…") : qsTranslate("Kavu", "Probar conexión")
            onClicked: rows.settings.testAPIKey()
        }
        Button {
            objectName: "deleteKey"
            text: qsTranslate("Kavu", "Borrar key")
            palette.buttonText: Theme.errorText
            onClicked: rows.settings.deleteAPIKey()
        }
    }

    Label {
        objectName: "keyStatus"
        visible: rows.settings.apiKeyStatus.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: rows.settings.apiKeyStatus
        font.pixelSize: Theme.captionSize
        color: Theme.primaryText
    }
    Caption {
        text: qsTranslate("Kavu", "Con los resúmenes en la nube, el texto de la reunión y tu contexto (nunca el audio) se envían para escribir el resumen y se cobra a la cuenta de la API key. “Automático” nunca usa la nube; tienes que elegirla arriba.")
    }
}
