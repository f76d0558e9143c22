import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Kavu
import Kavu.Tasks
import "qrc:/kavu/panels"

// The to-do list of the library window: every meeting's to-dos and the typed
// ones by week, or one series' or one project's. `kind` and `key` are the
// library's selection; the page only asks the library to show other pages.
// Below the header the list makes items only for the lines in sight: a long
// list of to-dos costs what one screenful costs.
ScrollView {
    id: page
    required property var appModel
    property string kind: "tasks"
    property string key: ""
    signal openMeeting(string meetingID)
    signal openSeries(string key)
    signal openProject(string key)

    readonly property alias viewModel: tasks
    readonly property var p: tasks.header
    property string newTask: ""
    readonly property real columnWidth: Math.max(0, Math.min(760, page.availableWidth - 48))

    TasksViewModel {
        id: tasks
        model: page.appModel
        kind: page.kind
        key: page.key
        onOpenMeeting: (meetingID) => page.openMeeting(meetingID)
    }

    objectName: "tasksView"
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    // A word of the "Mías"/"Todas" picker. Off without a name, it still says
    // what the list can show: the secondary shade on the segment's own fill,
    // not the style's faint grey.
    component SegmentLabel: Text {
        required property Button segment
        text: segment.text
        textFormat: Text.PlainText
        font: segment.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: segment.enabled ? segment.palette.buttonText : Theme.secondaryTextOn(segment.palette.button)
    }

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

    ListView {
        id: list
        objectName: "tasksList"
        model: tasks.entries
        width: page.availableWidth
        height: page.availableHeight

        // Parts of the header arrive from workers (the week's figures) and
        // grow it upwards: a list at its top stays there, title in sight.
        property real shownOriginY: 0
        onOriginYChanged: {
            if (contentY <= shownOriginY + 0.5)
                contentY = originY
            shownOriginY = originY
        }

        header: Item {
            width: list.width
            height: column.implicitHeight + 24 + 22
            ColumnLayout {
                id: column
                x: 24
                y: 24
                width: page.columnWidth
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
                                id: mineButton
                                objectName: "mineButton"
                                contentItem: SegmentLabel { segment: mineButton }
                                text: qsTranslate("Kavu", "Mías")
                                checkable: true
                                checked: tasks.onlyMine
                                ButtonGroup.group: mineGroup
                                onClicked: tasks.onlyMine = true
                            }
                            Button {
                                id: allButton
                                objectName: "allButton"
                                contentItem: SegmentLabel { segment: allButton }
                                text: qsTranslate("Kavu", "Todas")
                                checkable: true
                                checked: !tasks.onlyMine
                                ButtonGroup.group: mineGroup
                                onClicked: tasks.onlyMine = false
                            }
                        }
                        KavuSwitch {
                            objectName: "showClosedToggle"
                            text: qsTranslate("Kavu", "Mostrar terminadas")
                            checked: tasks.showClosed
                            onToggled: tasks.showClosed = checked
                        }
                        // Parts of the header most lists do not show are made
                        // only for the lists that show them.
                        Loader {
                            active: page.p.seriesButton.length > 0
                            visible: active
                            sourceComponent: Button {
                                id: seriesButton
                                objectName: "seriesButton"
                                text: page.p.seriesButton
                                icon.source: Theme.symbol("xmark.circle.fill")
                                // The series' title comes from the calendar: plain text.
                                contentItem: Row {
                                    spacing: seriesButton.spacing
                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: "xmark.circle.fill"
                                        size: seriesButton.icon.width
                                        tint: seriesButton.palette.buttonText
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
                                onClicked: tasks.clearSeries()
                            }
                        }
                        Loader {
                            active: page.p.projectChoices.length > 0
                            visible: active
                            sourceComponent: RowLayout {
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
                                    currentIndex: Math.max(0, page.p.projectChoices.findIndex(c => c.key === tasks.project))
                                    onActivated: tasks.project = currentValue
                                }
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
                        if (tasks.addTask(page.newTask))
                            page.newTask = ""
                    }
                }

                // Nothing to list.
                Loader {
                    objectName: "emptyTasks"
                    active: page.p.empty
                    visible: active
                    Layout.fillWidth: true
                    Layout.topMargin: 30
                    sourceComponent: ColumnLayout {
                        spacing: 8
                        SymbolImage {
                            Layout.alignment: Qt.AlignHCenter
                            symbol: "checklist"
                            size: 40
                            tint: Theme.secondaryText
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
                }
            }
        }

        footer: Item {
            width: list.width
            height: 48
        }

        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "earlier"
                Item {
                    // A removed line waits for its deletion; it goes from sight at once.
                    ListView.onRemove: visible = false
                    required property int index
                    width: list.width
                    height: earlier.implicitHeight + earlier.y
                    ColumnLayout {
                        id: earlier
                        objectName: "earlierSection"
                        x: 24
                        y: parent.index === 0 ? 0 : 22
                        width: page.columnWidth
                        spacing: 8
                        SectionTitle { title: qsTranslate("Kavu", "De semanas anteriores") }
                        Text {
                            text: qsTranslate("Kavu", "Siguen abiertas hasta que las marques")
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.captionSize
                            color: Theme.secondaryText
                        }
                    }
                }
            }

            DelegateChoice {
                roleValue: "thisWeek"
                Item {
                    // A removed line waits for its deletion; it goes from sight at once.
                    ListView.onRemove: visible = false
                    id: thisWeekLine
                    required property int index
                    required property var entry
                    width: list.width
                    height: thisWeek.implicitHeight + thisWeek.y
                    ColumnLayout {
                        id: thisWeek
                        objectName: "thisWeekSection"
                        x: 24
                        y: thisWeekLine.index === 0 ? 0 : 22
                        width: page.columnWidth
                        spacing: 8
                        SectionTitle {
                            title: thisWeekLine.entry.title
                            summary: thisWeekLine.entry.tally
                        }
                        Text {
                            objectName: "allDone"
                            visible: thisWeekLine.entry.allDone
                            text: qsTranslate("Kavu", "Todo al día.")
                            textFormat: Text.PlainText
                            color: Theme.secondaryText
                        }
                    }
                }
            }

            DelegateChoice {
                roleValue: "review"
                Item {
                    // A removed line waits for its deletion; it goes from sight at once.
                    ListView.onRemove: visible = false
                    required property int index
                    width: list.width
                    height: reviewTitle.implicitHeight + reviewTitle.y
                    Text {
                        id: reviewTitle
                        objectName: "reviewSection"
                        x: 24
                        y: parent.index === 0 ? 0 : 22
                        width: page.columnWidth
                        text: qsTranslate("Kavu", "Revisión semanal")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.title3Size
                        font.bold: true
                        color: Theme.primaryText
                    }
                }
            }

            DelegateChoice {
                roleValue: "week"
                Item {
                    // A removed line waits for its deletion; it goes from sight at once.
                    ListView.onRemove: visible = false
                    id: week
                    required property var entry
                    readonly property bool open: entry.open === true
                    objectName: "reviewWeek"
                    width: list.width
                    height: weekHeader.implicitHeight + 10
                    ItemDelegate {
                        id: weekHeader
                        objectName: "reviewWeekHeader"
                        x: 24
                        y: 10
                        width: page.columnWidth
                        padding: 2
                        contentItem: RowLayout {
                            SymbolImage {
                                symbol: week.open ? "chevron.down" : "chevron.right"
                                size: 10
                                tint: Theme.secondaryText
                            }
                            Text {
                                text: week.entry.title
                                textFormat: Text.PlainText
                                color: Theme.primaryText
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: week.entry.tally
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                        }
                        onClicked: tasks.toggleWeek(week.entry.key)
                    }
                }
            }

            DelegateChoice {
                roleValue: "task"
                Item {
                    // A removed line waits for its deletion; it goes from sight at once.
                    ListView.onRemove: visible = false
                    id: line
                    required property var entry
                    width: list.width
                    height: taskRow.implicitHeight + 8
                    TaskRow {
                        id: taskRow
                        x: 24
                        y: 8
                        width: page.columnWidth
                        row: line.entry
                        viewModel: tasks
                    }
                }
            }
        }
    }
}
