import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library
import Kavu.Onboarding

// Name, role and day-to-day work, each straight into the model's settings.
ColumnLayout {
    id: step
    property QtObject appModel
    readonly property alias viewModel: vm

    AboutStepModel {
        id: vm
        model: step.appModel
    }

    spacing: 14

    StepHeader {
        icon: "person.text.rectangle"
        title: qsTranslate("Kavu", "Cuéntale a Kavu quién eres")
        subtitle: qsTranslate("Kavu", "Así Kavu sabe qué tareas te tocan a ti y qué te importa en cada resumen.")
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            text: qsTranslate("Kavu", "Tu nombre")
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
        TextField {
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: "Marta Solís"
            text: step.appModel ? step.appModel.userName : ""
            onTextEdited: step.appModel.userName = text
            focus: true
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: qsTranslate("Kavu", "Tu rol (opcional)")
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
        TextField {
            objectName: "roleField"
            Layout.fillWidth: true
            placeholderText: qsTranslate("Kavu", "Escribe el tuyo, p. ej. Abogada corporativa")
            text: step.appModel ? step.appModel.userRole : ""
            onTextEdited: step.appModel.userRole = text
        }
        FlowRow {
            objectName: "roleChips"
            Layout.fillWidth: true
            Layout.margins: 2
            spacing: 6
            // A fixed model: a click must not rebuild the chip it came from.
            Repeater {
                model: vm.roleNames
                delegate: Chip {
                    required property string modelData
                    objectName: "chip:" + modelData
                    text: modelData
                    selected: step.appModel !== null && step.appModel.userRole === modelData
                    onClicked: vm.choose(modelData)
                }
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            text: qsTranslate("Kavu", "¿Cómo es tu día a día? (opcional)")
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 84 + 12
            radius: 6
            color: Theme.windowBackground
            border.width: 1
            border.color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.3)
            TextArea {
                id: context
                objectName: "contextEditor"
                anchors.fill: parent
                anchors.margins: 1
                padding: 6
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: Theme.bodySize
                text: step.appModel ? step.appModel.userContext : ""
                onTextChanged: if (step.appModel && text !== step.appModel.userContext) step.appModel.userContext = text
            }
            Text {
                objectName: "contextPlaceholder"
                visible: step.appModel !== null && step.appModel.userContext.length === 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 11
                anchors.rightMargin: 11
                anchors.topMargin: 7
                text: vm.example
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySize
                color: Theme.tertiaryText
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        SymbolImage {
            Layout.alignment: Qt.AlignTop
            symbol: "lock"
            size: 12
            tint: Theme.secondaryText
        }
        Text {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Se guarda en tu computadora. Si usas resúmenes en la nube, también se envía para personalizarlos.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
    }
}
