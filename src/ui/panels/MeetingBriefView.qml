import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels
import Kavu.Tasks

// The brief before the next meeting of a series. The rules live in
// MeetingBriefViewModel; this draws them.
Item {
    id: page
    objectName: "briefView"

    required property var model
    required property string seriesKey
    property bool canOpenSeries: true
    signal openMeeting(string id)
    signal openSeries(string key)

    readonly property alias viewModel: vm

    implicitWidth: 760
    implicitHeight: 720

    MeetingBriefViewModel {
        id: vm
        model: page.model
        seriesKey: page.seriesKey
        canOpenSeries: page.canOpenSeries
    }

    ColumnLayout {
        objectName: "briefPlaceholder"
        visible: vm.ready && !vm.hasBrief
        anchors.centerIn: parent
        spacing: 10
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: "doc.text"
            size: 40
            tint: Theme.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTranslate("Kavu", "Elige una reunión")
            font.pointSize: 14
            font.weight: Font.DemiBold
            color: Theme.secondaryText
        }
    }

    ScrollView {
        visible: vm.hasBrief
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            x: 24
            y: 24
            width: Math.min(760, page.width - 48)
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                BackLink {
                    objectName: "backLink"
                    // Shrinks with the page; its title then ends in "…".
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    visible: vm.backTitle.length > 0
                    Layout.bottomMargin: 4
                    title: vm.backTitle
                    onClicked: page.openSeries(vm.backKey)
                }
                Label {
                    objectName: "briefTitle"
                    Layout.fillWidth: true
                    text: vm.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.title(24)
                    color: Theme.primaryText
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "briefSubtitle"
                    text: vm.subtitle
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
            }

            Label {
                objectName: "insightContext"
                visible: vm.insightContext.length > 0
                Layout.fillWidth: true
                text: vm.insightContext
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySize
            }
            RowLayout {
                objectName: "insightLoading"
                visible: vm.insightContext.length === 0 && vm.loadingInsight
                spacing: 8
                BusyIndicator {
                    running: parent.visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                }
                Label {
                    text: qsTranslate("Kavu", "Revisando las reuniones anteriores…")
                    color: Theme.secondaryText
                }
            }

            Repeater {
                model: vm.sections
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    objectName: "section-" + modelData.title
                    Layout.fillWidth: true
                    spacing: 7
                    Label {
                        textFormat: Text.PlainText
                        text: section.modelData.title
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: RowLayout {
                            id: row
                            required property var modelData
                            objectName: "row"
                            Layout.fillWidth: true
                            spacing: 8
                            ToolButton {
                                objectName: "markDone"
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 22
                                implicitHeight: 22
                                padding: 2
                                flat: true
                                icon.source: Theme.tintedSymbol("square", Theme.secondaryText)
                                ToolTip.visible: hovered
                                ToolTip.text: qsTranslate("Kavu", "Marcar como hecha")
                                onClicked: vm.markDone(row.modelData.id)
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.calloutSize
                            }
                            Label {
                                objectName: "overdue"
                                visible: row.modelData.overdue
                                text: qsTranslate("Kavu", "Vencido")
                                font.pixelSize: Theme.captionSize
                                color: Theme.warningText
                                leftPadding: 7
                                rightPadding: 7
                                topPadding: 2
                                bottomPadding: 2
                                background: Rectangle { radius: height / 2; color: Qt.alpha(Theme.orange, 0.18) }
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "age"
                                visible: row.modelData.age.length > 0
                                text: row.modelData.age
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "moreLine"
                        visible: section.modelData.more.length > 0
                        text: section.modelData.more
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
            }

            ColumnLayout {
                objectName: "pickUp"
                visible: vm.showsPickUp
                Layout.fillWidth: true
                spacing: 5
                Label {
                    text: qsTranslate("Kavu", "Para retomar")
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: vm.pickUpLines
                    delegate: Label {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.calloutSize
                    }
                }
                Label {
                    objectName: "notesLine"
                    visible: vm.notesLine.length > 0
                    Layout.fillWidth: true
                    text: vm.notesLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font.pixelSize: Theme.calloutSize
                }
            }

            Label {
                objectName: "emptyText"
                visible: vm.showsEmpty
                text: qsTranslate("Kavu", "No quedaron pendientes abiertos.")
                color: Theme.secondaryText
            }

            RowLayout {
                spacing: 8
                Button {
                    objectName: "previousMeetingButton"
                    text: qsTranslate("Kavu", "Ver la reunión anterior")
                    onClicked: page.openMeeting(vm.lastMeetingID)
                }
                Button {
                    objectName: "copyBriefButton"
                    text: qsTranslate("Kavu", "Copiar")
                    onClicked: vm.copy()
                }
            }
            Item { implicitHeight: 8 }
        }
    }
}
