import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library
import Kavu.Panels

// The projects of one meeting, wrapping onto more lines as needed, the
// "Proyecto" button and the project the summary suggested.
FlowRow {
    id: root

    property var model: null
    property string meetingID

    signal openProject(string key)

    readonly property alias row: vm

    spacing: 6

    MeetingProjectsRowModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
    }

    Repeater {
        model: vm.chips
        delegate: ProjectChip {
            required property var modelData
            objectName: "projectChip-" + modelData.key
            name: modelData.name
            removeHelp: modelData.removeHelp
            onOpen: root.openProject(modelData.key)
            onRemove: vm.remove(modelData.key)
        }
    }

    ToolButton {
        id: addButton
        objectName: "addProjectButton"
        flat: true
        text: "+ " + qsTranslate("Kavu", "Proyecto")
        font.pixelSize: Theme.calloutSize
        padding: 2
        onClicked: popover.open()

        Popup {
            id: popover
            objectName: "addProjectPopover"
            y: addButton.height + 4
            padding: 14
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            // Made anew on each opening, so the form starts empty.
            contentItem: Loader {
                active: popover.visible
                sourceComponent: AddProjectForm {
                    model: root.model
                    seriesTitle: vm.seriesTitle
                    exclude: vm.chipKeys
                    onAdd: (name, whole) => {
                        vm.add(name, whole)
                        popover.close()
                    }
                }
            }
        }
    }

    Rectangle {
        visible: vm.suggestedName !== ""
        width: 1
        height: 14
        color: Theme.tertiaryText
    }
    Text {
        visible: vm.suggestedName !== ""
        text: "\u2738"
        font.pixelSize: Theme.calloutSize
        color: "#af52de"
    }
    Text {
        objectName: "projectSuggestion"
        visible: vm.suggestedName !== ""
        text: qsTranslate("Kavu", "¿Es de %1?").arg(vm.suggestedName)
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
    }
    Button {
        objectName: "acceptProject"
        visible: vm.suggestedName !== ""
        text: qsTranslate("Kavu", "Sí")
        font.pixelSize: Theme.captionSize
        padding: 2
        onClicked: vm.acceptSuggestion()
    }
    Button {
        objectName: "dismissProject"
        visible: vm.suggestedName !== ""
        text: qsTranslate("Kavu", "No")
        font.pixelSize: Theme.captionSize
        padding: 2
        onClicked: vm.dismissSuggestion()
    }
}
