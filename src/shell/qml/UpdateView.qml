import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The update window's content: what the check found, the new version's
// notes as plain text, and the buttons the state allows.
Pane {
    id: view
    required property var viewModel
    width: 420
    padding: 20

    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            spacing: 14
            KavuMark { markHeight: 32; showsNotes: false }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    objectName: "updateTitle"
                    Layout.fillWidth: true
                    text: view.viewModel.title
                    textFormat: Text.PlainText
                    font: Theme.title(17)
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "updateMessage"
                    Layout.fillWidth: true
                    text: view.viewModel.message
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
        }

        ProgressBar {
            objectName: "updateProgress"
            visible: view.viewModel.state === "checking" || view.viewModel.state === "installing"
            Layout.fillWidth: true
            indeterminate: true
        }

        ScrollView {
            objectName: "updateNotes"
            visible: view.viewModel.notes.length > 0
                     && (view.viewModel.state === "available" || view.viewModel.state === "installing")
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(notesText.implicitHeight + 16, 220)
            background: Rectangle {
                color: Theme.secondaryText
                opacity: 0.08
                radius: 6
            }
            Label {
                id: notesText
                width: view.availableWidth - 16
                x: 8
                topPadding: 8
                bottomPadding: 8
                text: view.viewModel.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "updateLater"
                visible: view.viewModel.canInstall
                text: qsTranslate("Kavu", "Más tarde")
                onClicked: view.viewModel.close()
            }
            DefaultButton {
                objectName: "updateInstall"
                visible: view.viewModel.canInstall
                text: qsTranslate("Kavu", "Instalar y reiniciar")
                onClicked: view.viewModel.install()
            }
            DefaultButton {
                objectName: "updateDone"
                visible: !view.viewModel.canInstall && view.viewModel.state !== "checking"
                         && view.viewModel.state !== "installing"
                text: qsTranslate("Kavu", "Aceptar")
                onClicked: view.viewModel.close()
            }
            Button {
                objectName: "updateCancel"
                visible: view.viewModel.state === "checking"
                text: qsTranslate("Kavu", "Cancelar")
                onClicked: view.viewModel.close()
            }
        }
    }
}
