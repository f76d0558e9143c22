import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The general tab: languages, start at login, help, statistics and the
// legal pages.
ColumnLayout {
    id: tab
    property QtObject settings
    readonly property QtObject appModel: settings.model

    spacing: 14

    FormSection {
        title: qsTranslate("Kavu", "Idioma")
        FormPicker {
            objectName: "appLanguage"
            label: qsTranslate("Kavu", "Idioma de la app")
            options: tab.settings.languageOptions
            value: tab.settings.language
            onPicked: value => tab.settings.language = value
        }
        FormPicker {
            objectName: "meetingLanguage"
            label: qsTranslate("Kavu", "Idioma de tus reuniones")
            options: tab.settings.meetingLanguageOptions
            value: tab.appModel.language
            onPicked: value => tab.appModel.language = value
        }
        RowLayout {
            objectName: "relaunchRow"
            visible: tab.settings.showsRelaunchRow
            Layout.fillWidth: true
            Caption {
                text: qsTranslate("Kavu", "Kavu tiene que reiniciarse para cambiar de idioma.")
            }
            Caption {
                objectName: "relaunchBusy"
                visible: tab.settings.isBusy
                Layout.fillWidth: false
                text: qsTranslate("Kavu", "Disponible al terminar la grabación")
            }
            Button {
                objectName: "relaunchNow"
                visible: !tab.settings.isBusy
                text: qsTranslate("Kavu", "Reiniciar ahora")
                onClicked: tab.settings.relaunch()
            }
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Inicio")
        FormToggle {
            objectName: "launchAtLogin"
            text: qsTranslate("Kavu", "Abrir Kavu al iniciar sesión")
            on: tab.appModel.launchesAtLogin
            onFlipped: value => tab.settings.setLaunchesAtLogin(value)
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Ayuda")
        FormRow {
            objectName: "updatesRow"
            visible: tab.settings.hasUpdater
            label: tab.settings.versionLine
            Button {
                text: qsTranslate("Kavu", "Buscar actualizaciones")
                onClicked: tab.settings.checkForUpdates()
            }
        }
        Button {
            objectName: "showWelcome"
            text: qsTranslate("Kavu", "Volver a ver la bienvenida")
            onClicked: tab.settings.showWelcome()
        }
        FormToggle {
            objectName: "shareStats"
            text: qsTranslate("Kavu", "Enviar estadísticas de uso y errores")
            on: tab.settings.shareStats
            onFlipped: value => tab.settings.shareStats = value
        }
        Caption {
            text: qsTranslate("Kavu", "Cuántas reuniones grabas, qué funciones usas y los errores que ocurren. Nunca incluyen el contenido de tus reuniones.")
        }
        RowLayout {
            spacing: 16
            KavuLinkButton {
                objectName: "termsLink"
                text: qsTranslate("Kavu", "Términos de uso")
                font.pixelSize: Theme.calloutSize
                onClicked: tab.settings.openTerms()
            }
            KavuLinkButton {
                objectName: "privacyLink"
                text: qsTranslate("Kavu", "Aviso de privacidad")
                font.pixelSize: Theme.calloutSize
                onClicked: tab.settings.openPrivacy()
            }
        }
    }
}
