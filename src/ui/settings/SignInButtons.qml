import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Kavu
import Kavu.Settings

// The sign-in group, 280 px wide: the two browser buttons, the e-mail code
// sign-in when the build offers it, and the consent line. Once a code was
// sent only the code entry stays.
ColumnLayout {
    id: group
    property QtObject appModel: null
    // Absent: the process's account.
    property QtObject account: null
    readonly property alias signInState: vm
    readonly property alias emailState: emailVm

    spacing: 8

    SignInViewModel {
        id: vm
        model: group.appModel
        account: group.account
    }
    EmailSignIn {
        id: emailVm
        model: group.appModel
        account: group.account
    }

    component ProviderButton: T.AbstractButton {
        id: button
        property string symbol
        property bool filled: false
        implicitWidth: 280
        implicitHeight: 32
        Layout.preferredWidth: 280
        Layout.preferredHeight: 32
        font.pixelSize: Theme.bodySize
        font.weight: Font.Medium
        readonly property color ink: filled ? (Theme.dark ? "black" : "white") : Theme.primaryText
        opacity: enabled ? (pressed ? 0.7 : 1) : 0.45
        background: Rectangle {
            radius: 7
            color: button.filled ? (Theme.dark ? "white" : "black") : "transparent"
            border.width: button.filled ? 0 : 1
            border.color: Qt.alpha(Theme.secondaryText, 0.5)
        }
        contentItem: Item {
            RowLayout {
                anchors.centerIn: parent
                spacing: 6
                SymbolImage {
                    symbol: button.symbol
                    size: 14
                    tint: button.ink
                }
                Text {
                    text: button.text
                    font: button.font
                    color: button.ink
                    textFormat: Text.PlainText
                }
            }
        }
        HoverHandler {
            enabled: button.enabled
            cursorShape: Qt.PointingHandCursor
        }
    }

    ProviderButton {
        objectName: "appleSignIn"
        visible: !vm.codeSent
        filled: true
        symbol: "apple.logo"
        enabled: !vm.isSigningIn
        text: vm.signingInWith === "apple" ? qsTranslate("Kavu", "Abriendo…") : qsTranslate("Kavu", "Continuar con Apple")
        onClicked: vm.signIn("apple")
    }
    ProviderButton {
        objectName: "googleSignIn"
        visible: !vm.codeSent
        symbol: "globe"
        enabled: !vm.isSigningIn
        text: vm.signingInWith === "google" ? qsTranslate("Kavu", "Abriendo…") : qsTranslate("Kavu", "Continuar con Google")
        onClicked: vm.signIn("google")
    }

    // A browser page left open or closed never calls back: the wait ends here.
    RowLayout {
        objectName: "browserWait"
        visible: vm.isSigningIn && vm.signingInWith.length > 0
        Layout.preferredWidth: 280
        spacing: 6
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTranslate("Kavu", "Termina el inicio de sesión en tu navegador.")
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
        KavuLinkButton {
            objectName: "cancelSignIn"
            text: qsTranslate("Kavu", "Cancelar")
            font.pixelSize: Theme.captionSize
            onClicked: vm.cancelSignIn()
        }
    }

    RowLayout {
        objectName: "emailSeparator"
        visible: vm.emailSignInEnabled && !vm.codeSent
        Layout.preferredWidth: 280
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 8
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.3) }
        Label {
            text: qsTranslate("Kavu", "o con tu correo")
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.3) }
    }

    ColumnLayout {
        objectName: "emailSignIn"
        visible: vm.emailSignInEnabled
        spacing: 8

        RowLayout {
            objectName: "addressEntry"
            visible: !vm.codeSent
            Layout.preferredWidth: 280
            spacing: 6
            TextField {
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                placeholderText: qsTranslate("Kavu", "tu@correo.com")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: emailVm.email
                onTextEdited: emailVm.email = text
                onAccepted: emailVm.send(emailVm.email)
            }
            T.AbstractButton {
                id: sendButton
                objectName: "sendCode"
                implicitWidth: 32
                implicitHeight: 32
                enabled: emailVm.canSend
                opacity: enabled ? (pressed ? 0.7 : 1) : 0.45
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Enviarme un código")
                Accessible.name: qsTranslate("Kavu", "Enviarme un código")
                background: Rectangle {
                    radius: 7
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.alpha(Theme.secondaryText, 0.5)
                }
                contentItem: Item {
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: emailVm.working
                        running: visible
                        width: 16
                        height: 16
                    }
                    SymbolImage {
                        anchors.centerIn: parent
                        visible: !emailVm.working
                        symbol: "arrow.right"
                        size: 14
                        tint: Theme.primaryText
                    }
                }
                onClicked: emailVm.send(emailVm.email)
            }
        }

        ColumnLayout {
            objectName: "codeEntry"
            visible: vm.codeSent
            spacing: 8
            Label {
                Layout.preferredWidth: 280
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTranslate("Kavu", "Te mandamos un código a %1.").arg(vm.emailCodeSentTo)
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            TextField {
                objectName: "codeField"
                Layout.preferredWidth: 280
                placeholderText: qsTranslate("Kavu", "Código de 6 dígitos")
                text: emailVm.code
                onTextEdited: emailVm.code = text
                onAccepted: emailVm.verify()
            }
            ProviderButton {
                objectName: "confirmCode"
                enabled: emailVm.canConfirm
                text: emailVm.working ? qsTranslate("Kavu", "Confirmando…") : qsTranslate("Kavu", "Confirmar")
                onClicked: emailVm.verify()
            }
            RowLayout {
                spacing: 10
                KavuLinkButton {
                    objectName: "resendCode"
                    text: qsTranslate("Kavu", "Reenviar")
                    font.pixelSize: Theme.captionSize
                    onClicked: emailVm.resend()
                }
                KavuLinkButton {
                    objectName: "otherAddress"
                    text: qsTranslate("Kavu", "Usar otro correo")
                    font.pixelSize: Theme.captionSize
                    onClicked: emailVm.useAnotherAddress()
                }
            }
        }

        Label {
            objectName: "emailMessage"
            visible: emailVm.message.length > 0
            Layout.preferredWidth: 280
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: emailVm.message
            font.pixelSize: Theme.captionSize
            color: Theme.warningText
        }
    }

    Text {
        objectName: "legalNote"
        visible: !vm.codeSent
        Layout.preferredWidth: 280
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        text: legal.styledText
        font.pixelSize: Theme.caption2Size
        color: Theme.secondaryText
        linkColor: Theme.kavuCoral
        onLinkActivated: link => legal.open(link)
        LegalNote { id: legal }
        HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
    }
}
