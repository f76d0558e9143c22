import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Onboarding

// Cloud summaries: the user's own key without a backend, the account with one.
ColumnLayout {
    id: step
    property QtObject appModel
    property QtObject account
    // The shared sign-in controls, given by the window; the step's own two
    // buttons stand in without them.
    property Component signInButtons
    readonly property alias viewModel: vm

    ClaudeStepModel {
        id: vm
        model: step.appModel
        account: step.account
    }
    SystemColors { id: colors }
    Component.onCompleted: vm.appear()

    spacing: 12

    // Own key.
    StepHeader {
        objectName: "ownKeyHeader"
        visible: vm.ownKeyMode
        icon: "key"
        title: qsTranslate("Kavu", "Resúmenes en la nube")
        subtitle: qsTranslate("Kavu", "Kavu escribe tus resúmenes en la nube con el texto de la reunión y tu contexto; el audio nunca sale de tu computadora.")
    }
    PermissionRow {
        objectName: "savedKeyRow"
        visible: vm.ownKeyMode && vm.connected
        icon: "key"
        title: qsTranslate("Kavu", "Tu API key")
        detail: qsTranslate("Kavu", "Guardada en tu anillo de claves")
        KavuLinkButton {
            objectName: "useAnotherKey"
            text: qsTranslate("Kavu", "Usar otra key")
            font.pixelSize: Theme.bodySize
            onClicked: vm.useAnotherKey()
        }
    }
    TextField {
        objectName: "keyField"
        visible: vm.ownKeyMode && !vm.connected
        Layout.fillWidth: true
        echoMode: TextInput.Password
        placeholderText: vm.keyPrompt
        text: vm.apiKey
        onTextEdited: vm.apiKey = text
        // Return goes to the flow's primary button, not to the test.
    }
    RowLayout {
        visible: vm.ownKeyMode && !vm.connected
        Button {
            objectName: "saveAndTest"
            text: vm.isTesting ? qsTranslate("Kavu", "Probando…") : qsTranslate("Kavu", "Guardar y probar")
            enabled: !vm.isTesting
            onClicked: vm.saveAndTest()
        }
        KavuLinkButton {
            objectName: "keyConsoleLink"
            text: qsTranslate("Kavu", "Obtener una API key")
            font.pixelSize: Theme.calloutSize
            onClicked: vm.openKeyConsole()
        }
    }
    Text {
        objectName: "keyStatus"
        visible: vm.ownKeyMode && vm.status.length > 0
        Layout.fillWidth: true
        text: vm.status
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.calloutSize
        color: vm.connected ? colors.green : Theme.warningText
    }

    // Account.
    StepHeader {
        objectName: "accountHeader"
        visible: !vm.ownKeyMode
        icon: vm.header.icon
        title: vm.header.title
        subtitle: vm.header.subtitle
    }
    ColumnLayout {
        objectName: "accountFeatures"
        visible: !vm.ownKeyMode && vm.showsFeatures
        Layout.fillWidth: true
        Layout.bottomMargin: 18
        spacing: 12
        Feature {
            icon: "sparkles"
            title: qsTranslate("Kavu", "Resúmenes más completos y precisos")
            detail: qsTranslate("Kavu", "Escritos en la nube, con las decisiones y las tareas de cada quien.")
        }
        Feature {
            icon: "envelope"
            title: qsTranslate("Kavu", "Seguimiento listo para enviar")
            detail: qsTranslate("Kavu", "Un correo o mensaje con lo acordado, en el idioma de la reunión.")
        }
        Feature {
            icon: "text.magnifyingglass"
            title: qsTranslate("Kavu", "Pregúntale a todas tus reuniones")
            detail: qsTranslate("Kavu", "«¿Cuándo decidimos el precio?», con enlace a cuándo y dónde se dijo.")
        }
    }
    ColumnLayout {
        objectName: "accountChoice"
        visible: !vm.ownKeyMode && !vm.signedIn
        Layout.fillWidth: true
        spacing: 0
        Loader {
            Layout.alignment: Qt.AlignHCenter
            active: step.signInButtons !== null
            sourceComponent: step.signInButtons
        }
        RowLayout {
            visible: step.signInButtons === null
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Button {
                objectName: "signInApple"
                text: qsTranslate("Kavu", "Continuar con Apple")
                onClicked: vm.signIn("apple")
            }
            Button {
                objectName: "signInGoogle"
                text: qsTranslate("Kavu", "Continuar con Google")
                onClicked: vm.signIn("google")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 6
            Item { Layout.fillWidth: true }
            SymbolImage {
                symbol: "lock"
                size: 12
                tint: Theme.secondaryText
            }
            Text {
                Layout.maximumWidth: step.width - 40
                text: qsTranslate("Kavu", "Para resumir se envía el texto de la reunión y tu contexto. El audio nunca sale de tu computadora.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Sin cuenta, Kavu hace los resúmenes en tu computadora. Puedes crearla después en Ajustes.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.captionSize
            color: Theme.tertiaryText
        }
    }
    Text {
        objectName: "signInError"
        visible: !vm.ownKeyMode && vm.signInError.length > 0
        Layout.fillWidth: true
        text: vm.signInError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.calloutSize
        color: Theme.warningText
    }
}
