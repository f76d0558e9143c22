import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Tasks
import "qrc:/kavu/panels"

// The to-do list of the library window: every meeting's to-dos and the typed
// ones by week, or one series' or one project's. `kind` and `key` are the
// library's selection; the page only asks the library to show other pages.
ScrollView {
    id: page
    required property var appModel
    property string kind: "tasks"
    property string key: ""
    signal openMeeting(string meetingID)
    signal openSeries(string key)
    signal openProject(string key)

    readonly property alias viewModel: state
    readonly property var p: state.page
    property string newTask: ""
    // Week blocks the user opened, by their start; rows are rebuilt on every
    // change, so the open state lives here.
    property var openWeeks: ({})

    TasksViewModel {
        id: state
        model: page.appModel
        kind: page.kind
        key: page.key
        onOpenMeeting: (meetingID) => page.openMeeting(meetingID)
    }

    objectName: "tasksView"
    clip: true
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 48
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    component SectionTitle: RowLayout {
        property string title
        property string summary
        Layout.fillWidth: true
        Text {
            text: parent.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.title3Size
            font.bold: true
            color: Theme.primaryText
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "sectionSummary"
            visible: parent.summary.length > 0
            text: parent.summary
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
    }

    component Rows: ColumnLayout {
        id: list
        property var rows: []
        property var vm: null
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: list.rows
            TaskRow {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                viewModel: list.vm
            }
        }
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: Math.max(0, Math.min(760, page.availableWidth - 48))
        spacing: 22

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            BackLink {
                objectName: "backLink"
                visible: page.p.backLink.title !== undefined
                title: page.p.backLink.title || ""
                onClicked: {
                    if (page.p.backLink.target === "series")
                        page.openSeries(page.p.backLink.key)
                    else
                        page.openProject(page.p.backLink.key)
                }
            }
            Text {
                objectName: "tasksTitle"
                text: qsTranslate("Kavu", "Pendientes")
                font: Theme.title(24)
                color: Theme.primaryText
            }
            RowLayout {
                spacing: 16
                RowLayout {
                    spacing: 0
                    enabled: page.p.onlyMineEnabled
                    ButtonGroup { id: mineGroup }
                    Button {
                        objectName: "mineButton"
                        text: qsTranslate("Kavu", "Mías")
                        checkable: true
                        checked: state.onlyMine
                        ButtonGroup.group: mineGroup
                        onClicked: state.onlyMine = true
                    }
                    Button {
                        objectName: "allButton"
                        text: qsTranslate("Kavu", "Todas")
                        checkable: true
                        checked: !state.onlyMine
                        ButtonGroup.group: mineGroup
                        onClicked: state.onlyMine = false
                    }
                }
                Switch {
                    objectName: "showClosedToggle"
                    text: qsTranslate("Kavu", "Mostrar terminadas")
                    checked: state.showClosed
                    onToggled: state.showClosed = checked
                }
                Button {
                    id: seriesButton
                    objectName: "seriesButton"
                    visible: page.p.seriesButton.length > 0
                    text: page.p.seriesButton
                    icon.source: Theme.symbol("xmark.circle.fill")
                    // The series' title comes from the calendar: plain text.
                    contentItem: Row {
                        spacing: seriesButton.spacing
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: seriesButton.icon.source
                            sourceSize.width: seriesButton.icon.width
                            sourceSize.height: seriesButton.icon.height
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: seriesButton.text
                            textFormat: Text.PlainText
                            font: seriesButton.font
                            color: seriesButton.palette.buttonText
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Ver los pendientes de todas tus reuniones")
                    onClicked: state.clearSeries()
                }
                RowLayout {
                    visible: page.p.projectChoices.length > 0
                    spacing: 6
                    Label { text: qsTranslate("Kavu", "Proyecto") }
                    ComboBox {
                        id: projectPicker
                        objectName: "projectPicker"
                        model: page.p.projectChoices
                        textRole: "name"
                        valueRole: "key"
                        implicitContentWidthPolicy: ComboBox.WidestText
                        delegate: PlainMenuItem {
                            required property var model
                            required property int index
                            width: ListView.view.width
                            text: model[projectPicker.textRole]
                            highlighted: projectPicker.highlightedIndex === index
                            hoverEnabled: projectPicker.hoverEnabled
                        }
                        currentIndex: Math.max(0, page.p.projectChoices.findIndex(c => c.key === state.project))
                        onActivated: state.project = currentValue
                    }
                }
            }
            Text {
                objectName: "nameHint"
                visible: page.p.nameHint
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "Para ver solo las tuyas, escribe tu nombre en Ajustes › Resúmenes.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
        }

        // Only the unfiltered list sums up the week.
        Loader {
            objectName: "weekCardSlot"
            active: page.p.showCardAndField
            // The card's own rule, not its visibility, which hangs on this one's.
            visible: item !== null && item.viewModel.shown
            Layout.fillWidth: true
            sourceComponent: WeekSummaryCard { appModel: page.appModel }
        }

        AddTaskField {
            objectName: "newTaskField"
            visible: page.p.showCardAndField
            Layout.fillWidth: true
            draft: page.newTask
            onDraftEdited: (text) => page.newTask = text
            onAdd: {
                if (state.addTask(page.newTask))
                    page.newTask = ""
            }
        }

        // Nothing to list.
        ColumnLayout {
            objectName: "emptyTasks"
            visible: page.p.empty
            Layout.fillWidth: true
            Layout.topMargin: 30
            spacing: 8
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                symbol: "checklist"
                size: 40
                opacity: 0.5
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTranslate("Kavu", "Sin pendientes")
                textFormat: Text.PlainText
                font.pixelSize: Theme.title3Size
                font.bold: true
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTranslate("Kavu", "Las tareas de tus reuniones aparecerán aquí. También puedes agregar las tuyas.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondaryText
            }
        }

        ColumnLayout {
            objectName: "earlierSection"
            visible: page.p.earlierRows.length > 0
            Layout.fillWidth: true
            spacing: 8
            SectionTitle { title: qsTranslate("Kavu", "De semanas anteriores") }
            Text {
                text: qsTranslate("Kavu", "Siguen abiertas hasta que las marques")
                textFormat: Text.PlainText
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Rows { vm: state; rows: page.p.earlierRows }
        }

        ColumnLayout {
            objectName: "thisWeekSection"
            visible: page.p.showThisWeek
            Layout.fillWidth: true
            spacing: 8
            SectionTitle {
                title: page.p.thisWeekTitle
                summary: page.p.thisWeekTally
            }
            Text {
                objectName: "allDone"
                visible: page.p.allDone
                text: qsTranslate("Kavu", "Todo al día.")
                textFormat: Text.PlainText
                color: Theme.secondaryText
            }
            Rows { vm: state; rows: page.p.thisWeekRows }
        }

        ColumnLayout {
            objectName: "reviewSection"
            visible: page.p.review.length > 0
            Layout.fillWidth: true
            spacing: 10
            Text {
                text: qsTranslate("Kavu", "Revisión semanal")
                textFormat: Text.PlainText
                font.pixelSize: Theme.title3Size
                font.bold: true
                color: Theme.primaryText
            }
            Repeater {
                model: page.p.review
                ColumnLayout {
                    id: week
                    required property var modelData
                    readonly property string weekKey: String(modelData.start.getTime())
                    readonly property bool open: page.openWeeks[weekKey] === true
                    objectName: "reviewWeek"
                    Layout.fillWidth: true
                    spacing: 6
                    ItemDelegate {
                        objectName: "reviewWeekHeader"
                        Layout.fillWidth: true
                        padding: 2
                        contentItem: RowLayout {
                            SymbolImage {
                                symbol: week.open ? "chevron.down" : "chevron.right"
                                size: 10
                                tint: Theme.secondaryText
                            }
                            Text {
                                text: week.modelData.title
                                textFormat: Text.PlainText
                                color: Theme.primaryText
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: week.modelData.tally
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                        }
                        onClicked: {
                            const next = Object.assign({}, page.openWeeks)
                            next[week.weekKey] = !week.open
                            page.openWeeks = next
                        }
                    }
                    Rows {
                        vm: state
                        visible: week.open
                        rows: week.open ? week.modelData.rows : []
                    }
                }
            }
        }

        Item { implicitHeight: 24 }
    }
}
