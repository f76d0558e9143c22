import QtQuick
import QtQuick.Controls
import Kavu

// One to-do: its checkbox, text, context sentence and caption line, with the
// status menu on a right click or the menu key. `row` comes from the page's
// view model, which also carries out every action by the row's index.
Item {
    id: taskRow
    required property var row
    required property var viewModel

    objectName: "taskRow"
    implicitWidth: line.implicitWidth + row.inset
    implicitHeight: line.implicitHeight
    activeFocusOnTab: true
    // Green for a finished to-do, in the shade that stands out on the page.
    readonly property color green: Theme.greenText

    // The menu is made on its first opening: a screenful of rows would
    // otherwise make a menu each that is rarely opened.
    function openMenu(x, y) {
        menuLoader.active = true
        menuLoader.item.popup(taskRow, x, y)
    }

    Keys.onMenuPressed: openMenu(line.x + 20, line.height)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => taskRow.openMenu(point.position.x, point.position.y)
    }

    // Placed by hand rather than by layouts: a screenful of rows is made at
    // once when the list opens, and nested layouts cost most of a row's time.
    Item {
        id: line
        x: taskRow.row.inset
        width: taskRow.width - taskRow.row.inset
        implicitWidth: checkbox.implicitWidth + 10 + body.implicitWidth
        implicitHeight: Math.max(checkbox.implicitHeight, body.implicitHeight)

        ToolButton {
            id: checkbox
            objectName: "checkbox"
            flat: true
            padding: 2
            implicitWidth: 22
            implicitHeight: 22
            contentItem: SymbolImage {
                symbol: taskRow.row.status === "done" ? "checkmark.square.fill"
                      : taskRow.row.status === "dismissed" ? "minus.square" : "square"
                tint: taskRow.row.status === "done" ? taskRow.green : Theme.secondaryText
                size: 16
            }
            // Made while the pointer is over the box: a tip per row made up
            // front would cost more than the rest of the row.
            Loader {
                active: checkbox.hovered
                sourceComponent: PlainToolTip {
                    parent: checkbox
                    visible: true
                    delay: 600
                    text: taskRow.row.checkTip
                }
            }
            onClicked: taskRow.viewModel.toggle(taskRow.row.index)
        }

        Column {
            id: body
            x: checkbox.implicitWidth + 10
            // Centred beside the box when shorter than it.
            y: Math.max(0, (line.height - height) / 2)
            width: line.width - x
            spacing: 3
            Text {
                objectName: "taskText"
                width: body.width
                text: taskRow.row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySize
                font.strikeout: taskRow.row.closed
                color: taskRow.row.closed ? Theme.secondaryText : Theme.primaryText
            }
            Text {
                objectName: "taskContext"
                visible: taskRow.row.context.length > 0
                width: body.width
                text: taskRow.row.context
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Flow {
                id: caption
                objectName: "caption"
                width: body.width
                spacing: 6
                Text {
                    objectName: "taskOwner"
                    visible: taskRow.row.showOwner
                    text: taskRow.row.owner
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.Medium
                    color: Theme.secondaryText
                }
                Text {
                    visible: taskRow.row.showOwner
                    text: "·"
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
                KavuLinkButton {
                    id: meetingLink
                    objectName: "meetingLink"
                    visible: taskRow.row.meetingID.length > 0
                    text: taskRow.row.source
                    font.pixelSize: Theme.captionSize
                    contentItem: Row {
                        id: linkContent
                        spacing: 3
                        SymbolImage { symbol: "video"; size: 11; tint: meetingLink.textColor; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            // A long meeting title is cut short with "…"
                            // rather than past the row's end.
                            width: Math.min(implicitWidth, caption.width - 14)
                            elide: Text.ElideRight
                            text: meetingLink.text
                            textFormat: Text.PlainText
                            font: meetingLink.font
                            color: meetingLink.textColor
                        }
                    }
                    // Sized by this row by name: through `contentItem` the
                    // link could take the size of its plain title alone, and
                    // the next "·" slipped under the title's end.
                    implicitWidth: linkContent.implicitWidth
                    implicitHeight: linkContent.implicitHeight
                    onClicked: taskRow.viewModel.openMeeting(taskRow.row.meetingID)
                }
                Row {
                    objectName: "addedByYou"
                    visible: taskRow.row.meetingID.length === 0
                    spacing: 3
                    SymbolImage { symbol: "square.and.pencil"; size: 11; tint: Theme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: taskRow.row.source
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
                Text {
                    visible: taskRow.row.count.length > 0
                    text: "·"
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
                // The two links few rows have are made only for those rows.
                Loader {
                    active: taskRow.row.count.length > 0
                    visible: active
                    sourceComponent: KavuLinkButton {
                        objectName: "similarCount"
                        text: taskRow.row.count
                        font.pixelSize: Theme.captionSize
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: qsTranslate("Kavu", "Se dijo algo muy parecido en otra reunión. Al marcarla, se marcan todas.")
                        onClicked: taskRow.viewModel.toggleExpanded(taskRow.row.index)
                    }
                }
                Text {
                    visible: taskRow.row.notSame
                    text: "·"
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
                Loader {
                    active: taskRow.row.notSame
                    visible: active
                    sourceComponent: KavuLinkButton {
                        objectName: "notSameButton"
                        text: qsTranslate("Kavu", "No es la misma")
                        font.pixelSize: Theme.captionSize
                        onClicked: taskRow.viewModel.markNotSame(taskRow.row.index)
                    }
                }
            }
        }
    }

    Loader {
        id: menuLoader
        active: false
        sourceComponent: Menu {
            id: menu
            objectName: "taskMenu"
            // The statuses the row offers, in their fixed order.
            function statusTitle(status) {
                const entry = taskRow.row.menu.find(item => item.status === status)
                return entry ? entry.title : ""
            }
            MenuItem {
                objectName: "menu_done"
                visible: menu.statusTitle("done").length > 0
                height: visible ? implicitHeight : 0
                text: menu.statusTitle("done")
                onTriggered: taskRow.viewModel.mark(taskRow.row.index, "done")
            }
            MenuItem {
                objectName: "menu_dismissed"
                visible: menu.statusTitle("dismissed").length > 0
                height: visible ? implicitHeight : 0
                text: menu.statusTitle("dismissed")
                onTriggered: taskRow.viewModel.mark(taskRow.row.index, "dismissed")
            }
            MenuItem {
                objectName: "menu_open"
                visible: menu.statusTitle("open").length > 0
                height: visible ? implicitHeight : 0
                text: menu.statusTitle("open")
                onTriggered: taskRow.viewModel.mark(taskRow.row.index, "open")
            }
            MenuSeparator { visible: taskRow.row.canDelete; height: visible ? implicitHeight : 0 }
            MenuItem {
                objectName: "menu_delete"
                visible: taskRow.row.canDelete
                height: visible ? implicitHeight : 0
                text: qsTranslate("Kavu", "Eliminar tarea")
                palette.windowText: Theme.errorText
                palette.text: Theme.errorText
                onTriggered: taskRow.viewModel.deleteTask(taskRow.row.index)
            }
        }
    }
}
