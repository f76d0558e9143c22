import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Onboarding

// The first step: the language choice, the icon, the headline and what
// Kavu does.
ColumnLayout {
    id: step
    property QtObject appModel
    readonly property alias viewModel: vm

    WelcomeStepModel {
        id: vm
        model: step.appModel
    }

    spacing: 14

    Row {
        Layout.alignment: Qt.AlignRight
        objectName: "languageChoice"
        Repeater {
            model: [{ "value": 1, "name": "Español" }, { "value": 2, "name": "English" }]
            delegate: Button {
                required property var modelData
                objectName: "language" + modelData.value
                width: 90
                text: modelData.name
                checkable: true
                checked: vm.language === modelData.value
                highlighted: checked
                onClicked: {
                    vm.language = modelData.value
                    checked = Qt.binding(() => vm.language === modelData.value)
                }
            }
        }
    }
    Text {
        objectName: "languageBlocked"
        visible: vm.languageBlocked
        Layout.alignment: Qt.AlignRight
        text: qsTranslate("Kavu", "Cambia el idioma cuando termine la grabación o el procesamiento.")
        textFormat: Text.PlainText
        font.pixelSize: Theme.captionSize
        color: Theme.warningText
    }
    Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        source: "qrc:/kavu/onboarding/icon/kavu.svg"
        sourceSize: Qt.size(96, 96)
        width: 96
        height: 96
        Layout.preferredWidth: 96
        Layout.preferredHeight: 96
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Tu llamada termina.")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.title(30)
            color: Theme.primaryText
        }
        Text {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Tus pendientes no.")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.title(30)
            color: Theme.kavuCoral
        }
    }
    Text {
        Layout.fillWidth: true
        text: qsTranslate("Kavu", "Te damos la bienvenida a Kavu.")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Theme.title3Size
        color: Theme.secondaryText
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 14
        Feature {
            icon: "person.2.slash"
            title: qsTranslate("Kavu", "Sin bots en la llamada")
            detail: qsTranslate("Kavu", "Graba desde tu computadora, sin agregar un asistente a la llamada.")
        }
        Feature {
            icon: "lock.shield"
            title: qsTranslate("Kavu", "El audio nunca sale de tu computadora")
            detail: qsTranslate("Kavu", "Se transcribe aquí mismo. Solo el texto se usa para escribir tu resumen.")
        }
        Feature {
            icon: "checklist"
            title: qsTranslate("Kavu", "Resumen, decisiones y tareas")
            detail: qsTranslate("Kavu", "Al terminar, Kavu prepara el resumen y reúne tus tareas en Pendientes.")
        }
    }
}
