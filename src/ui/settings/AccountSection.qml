import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The account tab: the sign-in controls while signed out; who is signed
// in, the sign-out and what cloud summaries send while signed in; the last
// sign-in error in both.
FormSection {
    id: section
    property QtObject appModel: null
    property QtObject account: null
    readonly property alias signInState: vm

    title: qsTranslate("Kavu", "Cuenta")

    SignInViewModel {
        id: vm
        model: section.appModel
        account: section.account
    }

    SignInButtons {
        objectName: "signInButtons"
        visible: !vm.signedIn
        appModel: section.appModel
        account: section.account
    }

    FormRow {
        objectName: "sessionRow"
        visible: vm.signedIn
        label: qsTranslate("Kavu", "Sesión iniciada")
        Label {
            objectName: "sessionLabel"
            text: vm.sessionLabel
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
        }
    }
    Button {
        objectName: "signOut"
        visible: vm.signedIn
        text: qsTranslate("Kavu", "Cerrar sesión")
        onClicked: vm.signOut()
    }
    Caption {
        visible: vm.signedIn
        text: qsTranslate("Kavu", "Tus resúmenes se escriben en la nube. Para eso se envía el texto de la reunión y el contexto que agregaste (tu nombre, tu rol, tu día a día y el evento del calendario). El audio nunca sale de tu computadora, y Kavu no guarda ese texto en sus servidores.")
    }
    Caption {
        objectName: "signInError"
        visible: vm.signInError.length > 0
        text: vm.signInError
        color: Theme.warningText
    }
}
