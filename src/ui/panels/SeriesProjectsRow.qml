import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels

// The projects of a whole series on one line, and the "Proyecto" button
// that puts one on every call of it.
RowLayout {
    id: root

    property var model: null
    property string seriesKey
    property string seriesTitle

    signal openProject(string key)

    readonly property alias row: vm

    spacing: 6

    SeriesProjectsRowModel {
        id: vm
        model: root.model
        seriesKey: root.seriesKey
        seriesTitle: root.seriesTitle
    }

    Repeater {
        model: vm.chips
        delegate: ProjectChip {
            required property var modelData
            objectName: "projectChip-" + modelData.key
            Layout.alignment: Qt.AlignVCenter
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
        hoverEnabled: true
        PlainToolTip {
            visible: parent.hovered
            text: vm.addHelp
        }
        onClicked: popover.open()

        Popup {
            id: popover
            objectName: "addProjectPopover"
            y: addButton.height + 4
            padding: 14
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            contentItem: Loader {
                active: popover.visible
                // No toggle: everything added here goes on the whole series.
                sourceComponent: AddProjectForm {
                    model: root.model
                    exclude: vm.chipKeys
                    onAdd: (name) => {
                        vm.add(name)
                        popover.close()
                    }
                }
            }
        }
    }
}
