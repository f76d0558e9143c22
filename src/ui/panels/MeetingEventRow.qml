import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels

// Which calendar event a meeting belongs to, and the chooser of the events
// around it.
RowLayout {
    id: root

    property var model: null
    property string meetingID

    readonly property alias row: vm

    spacing: 6

    MeetingEventRowModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
    }

    Text {
        text: "\u25a6"
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
    }
    Text {
        objectName: "eventTitle"
        visible: vm.content === "event"
        Layout.maximumWidth: 360
        text: vm.eventTitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.calloutSize
        color: Theme.primaryText
    }
    Text {
        objectName: "eventTime"
        visible: vm.content === "event"
        text: "· " + vm.eventTime
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
    }
    Text {
        objectName: "inviteeCount"
        visible: vm.content === "event" && vm.inviteeCount !== ""
        text: "· " + vm.inviteeCount
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
        HoverHandler { id: countHover }
        PlainToolTip {
            visible: countHover.hovered
            text: vm.inviteeNames
        }
    }
    Text {
        objectName: "eventPending"
        visible: vm.content === "pending"
        text: qsTranslate("Kavu", "Hay varios eventos a esta hora. ¿Cuál era?")
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.warningText
    }
    Text {
        objectName: "noEvent"
        visible: vm.content === "none"
        text: qsTranslate("Kavu", "Sin evento del calendario")
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryText
    }
    KavuLinkButton {
        id: chooseButton
        objectName: "chooseEvent"
        text: vm.buttonTitle
        font.pixelSize: Theme.calloutSize
        onClicked: chooser.open()

        Popup {
            id: chooser
            objectName: "eventChooser"
            y: chooseButton.height + 4
            width: 340
            padding: 14
            focus: true // so Escape reaches it
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onOpened: vm.load()
            onClosed: vm.cancelLoad()

            contentItem: ColumnLayout {
                spacing: 8
                Text {
                    text: qsTranslate("Kavu", "Eventos alrededor de esta reunión")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.headlineSize
                    font.bold: true
                    color: Theme.primaryText
                }
                BusyIndicator {
                    objectName: "eventsLoading"
                    visible: !vm.loaded
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
                Text {
                    objectName: "noEvents"
                    visible: vm.loaded && vm.choices.length === 0
                    text: qsTranslate("Kavu", "No hay eventos en tu calendario a esa hora.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
                Repeater {
                    model: vm.loaded ? vm.choices : []
                    delegate: AbstractButton {
                        required property var modelData
                        required property int index
                        objectName: "eventChoice-" + index
                        Layout.fillWidth: true
                        contentItem: RowLayout {
                            spacing: 6
                            Text {
                                textFormat: Text.PlainText
                                Layout.preferredWidth: 14
                                text: modelData.checked ? "\u2713" : "\u25a6"
                                font.pixelSize: Theme.captionSize
                                color: Theme.primaryText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Theme.calloutSize
                                color: Theme.primaryText
                            }
                            Text {
                                text: modelData.time
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.calloutSize
                                color: Theme.secondaryText
                            }
                        }
                        onClicked: {
                            vm.choose(index)
                            chooser.close()
                        }
                    }
                }
                Rectangle {
                    visible: vm.loaded && vm.offersNoEvent
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.tertiaryText
                }
                KavuLinkButton {
                    objectName: "chooseNoEvent"
                    visible: vm.loaded && vm.offersNoEvent
                    text: qsTranslate("Kavu", "No es ningún evento")
                    font.pixelSize: Theme.calloutSize
                    onClicked: {
                        vm.chooseNone()
                        chooser.close()
                    }
                }
            }
        }
    }
    Item { Layout.fillWidth: true }
}
