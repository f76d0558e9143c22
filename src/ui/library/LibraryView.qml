import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The library window's content: the toolbar, the sidebar with its search,
// fixed items, projects, series and week list, and the detail column with
// the application's banners over the view the selection names.
Item {
    id: view
    required property var appModel
    // The full permissions banner's view model; none in tests.
    property var bannerModel: null
    // The process-wide updater, for the sidebar's top bar; none in tests.
    property var updates: null
    // The signed-in account, for the views that offer a sign-in; none in tests.
    property var account: null
    property alias viewModel: library
    // Placeholders say what a field is for: the theme's shade that reads on
    // the window and its boxes, not the style's faint one.
    palette.placeholderText: Theme.tertiaryText

    // A request is cleared once its page took it, unless a new one came since.
    function clearRenameRequest(consumed) {
        if (library.renameRequest === consumed)
            library.renameRequest = ""
    }
    // The meeting page's follow-up sheet, from the panels' screens; loaded
    // only when the sheet opens.
    readonly property Component followUpComponent: Component {
        Loader {
            id: sheetLoader
            property string meetingID
            property var model: null
            signal closed()
            onModelChanged: if (model !== null && meetingID.length > 0 && item === null) load()
            onMeetingIDChanged: if (model !== null && meetingID.length > 0 && item === null) load()
            function load() {
                setSource("qrc:/kavu/panels/FollowUpView.qml", { "model": model, "meetingID": meetingID })
            }
            Connections {
                target: sheetLoader.item
                function onClosed() { sheetLoader.closed() }
            }
        }
    }

    LibraryViewModel {
        id: library
        model: view.appModel
    }
    Component.onCompleted: library.appear()

    // A meeting page made off screen while the window idles, in short
    // slices, then dropped: the first click on a meeting then costs what a
    // later one does. Nothing is shown, and the page changes nothing.
    Loader {
        id: pageAhead
        objectName: "meetingPageAhead"
        visible: false
        asynchronous: true
        width: 720
        height: 620
        readonly property string meetingID: library.meetingPageAhead
        function update() {
            if (meetingID.length === 0)
                source = ""
            else
                setSource("MeetingDetailView.qml", { "model": view.appModel, "meetingID": meetingID })
        }
        onMeetingIDChanged: update()
        Component.onCompleted: update()
        // Later: the drop destroys what this signal came from.
        onStatusChanged: if (status === Loader.Ready || status === Loader.Error) Qt.callLater(library.meetingPageMadeAhead)
    }

    // The import panel and the row menu are made the first time they open:
    // the first screen shows neither.
    property FileDialog importPanel: null
    Component {
        id: importPanelComponent
        FileDialog {
            objectName: "importPanel"
            // Desktop choosers have no message line: the title carries it.
            title: qsTranslate("Kavu", "Elige grabaciones de reuniones: Kavu las transcribe y resume como una llamada.")
            fileMode: FileDialog.OpenFiles
            currentFolder: library.panelFolder()
            nameFilters: library.panelNameFilters()
            onAccepted: library.importAudio(selectedFiles)
        }
    }
    Connections {
        target: library
        function onPanelRequested() {
            if (view.importPanel === null)
                view.importPanel = importPanelComponent.createObject(view)
            view.importPanel.open()
        }
    }

    // Audio files dropped anywhere on the window are imported.
    DropArea {
        anchors.fill: parent
        onDropped: (drop) => {
            const kept = library.acceptedDrop(drop.urls)
            if (kept.length === 0) {
                drop.accepted = false
                return
            }
            drop.accept(Qt.CopyAction)
            library.importAudio(kept)
        }
    }

    property Menu rowMenu: null
    function showRowMenu(id) {
        if (view.rowMenu === null)
            view.rowMenu = rowMenuComponent.createObject(view)
        view.rowMenu.show(id)
    }
    Component {
        id: rowMenuComponent
        Menu {
            id: menu
            objectName: "rowMenu"
            property string meetingID
            property var states: ({})
            // As wide as its longest item, so no text is cut.
            width: {
                let widest = 0
                for (let i = 0; i < count; ++i) {
                    const item = itemAt(i)
                    if (item)
                        widest = Math.max(widest, item.implicitWidth)
                }
                return Math.max(200, widest + leftPadding + rightPadding)
            }
            function show(id) {
                meetingID = id
                states = library.rowMenu(id)
                popup()
            }
            MenuEntry {
                text: qsTranslate("Kavu", "Renombrar…")
                onTriggered: library.renameMeeting(menu.meetingID)
            }
            MenuEntry {
                text: qsTranslate("Kavu", "Mostrar en el gestor de archivos")
                onTriggered: library.revealMeeting(menu.meetingID)
            }
            MenuEntry {
                text: qsTranslate("Kavu", "Procesar de nuevo")
                enabled: menu.states.reprocessEnabled === true
                onTriggered: library.reprocessMeeting(menu.meetingID)
            }
            MenuSeparator {}
            MenuEntry {
                text: qsTranslate("Kavu", "Mover a la Papelera")
                enabled: menu.states.trashEnabled === true
                onTriggered: library.trashMeeting(menu.meetingID)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 4
                ToolButton {
                    objectName: "importButton"
                    visible: !library.importing
                    text: qsTranslate("Kavu", "Importar audio…")
                    icon.source: Theme.symbol("square.and.arrow.down")
                    icon.color: palette.buttonText
                    display: AbstractButton.TextBesideIcon
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Importar una grabación (por ejemplo, una reunión en persona grabada con el teléfono) (Ctrl+O)")
                    onClicked: library.chooseAudio()
                }
                BusyIndicator {
                    objectName: "importProgress"
                    visible: library.importing
                    running: library.importing
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    ToolTip.visible: visible && hoverArea.containsMouse
                    ToolTip.text: qsTranslate("Kavu", "Importando…")
                    MouseArea { id: hoverArea; anchors.fill: parent; hoverEnabled: true }
                }
                ToolButton {
                    objectName: "recordButton"
                    readonly property bool recording: view.appModel.recordingID.length > 0
                    text: recording ? qsTranslate("Kavu", "Detener y resumir") : qsTranslate("Kavu", "Grabar ahora")
                    icon.source: Theme.symbol(recording ? "stop.circle.fill" : "record.circle")
                    icon.color: recording ? Theme.red : Theme.primaryText
                    palette.buttonText: recording ? Theme.errorText : Theme.primaryText
                    display: AbstractButton.TextBesideIcon
                    enabled: recording || !view.appModel.isStartingRecording
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: recording ? qsTranslate("Kavu", "Detener la grabación y hacer el resumen (Mayús+Ctrl+R)")
                                            : qsTranslate("Kavu", "Grabar una reunión ahora (Mayús+Ctrl+R)")
                    onClicked: recording ? library.stopRecording() : library.startRecording()
                }
                Item { Layout.fillWidth: true }
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            // The sidebar.
            Rectangle {
                SplitView.minimumWidth: 240
                SplitView.preferredWidth: 280
                color: Qt.alpha(Theme.secondaryText, 0.06)

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    // The update pill, at the top of the sidebar.
                    RowLayout {
                        visible: view.updates !== null && view.updates.availableVersion.length > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.topMargin: 6
                        Item { Layout.fillWidth: true }
                        AbstractButton {
                            objectName: "updatePill"
                            padding: 0
                            contentItem: Label {
                                textFormat: Text.PlainText
                                leftPadding: 8; rightPadding: 8; topPadding: 4; bottomPadding: 4
                                text: view.updates ? qsTranslate("Kavu", "Actualizar a %1").arg(view.updates.availableVersion) : ""
                                font.pointSize: 9
                                font.weight: Font.DemiBold
                                color: Theme.kavuCoralText
                            }
                            background: Rectangle {
                                radius: height / 2
                                color: Qt.alpha(Theme.kavuCoral, 0.15)
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: qsTranslate("Kavu", "Hay una versión nueva de Kavu. Clic para ver qué cambió e instalarla.")
                            onClicked: view.updates.checkForUpdates()
                        }
                    }

                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        Layout.margins: 10
                        placeholderText: qsTranslate("Kavu", "Buscar reuniones")
                        text: library.searchText
                        onTextEdited: library.searchText = text
                        // As a desktop search field does: Escape clears it.
                        Keys.onEscapePressed: (event) => {
                            event.accepted = text.length > 0
                            library.searchText = ""
                        }
                    }

                    ListView {
                        id: sidebar
                        objectName: "sidebarList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: library.rowModel
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        // New results, or the week list back after a search,
                        // are shown from their top, not where the list was.
                        Connections {
                            target: library
                            function onSearchResultsChanged() { Qt.callLater(sidebar.positionViewAtBeginning) }
                        }
                        delegate: Loader {
                            id: rowLoader
                            required property string kind
                            required property var row
                            width: ListView.view.width
                            sourceComponent: kind === "meeting" ? meetingRow
                                           : kind === "item" ? itemRow
                                           : kind === "section" ? sectionRow
                                           : kind === "day" ? dayRow
                                           : kind === "header" ? headerRow
                                           : kind === "notice" ? noticeRow
                                           : linkRow
                        }
                    }
                }
            }

            // The detail column.
            ColumnLayout {
                SplitView.fillWidth: true
                spacing: 0

                // Hidden with its last row: a hidden banner keeps the height it
                // last had, and the page would start below it.
                Loader {
                    objectName: "permissionsBanner"
                    Layout.fillWidth: true
                    active: view.bannerModel !== null
                    visible: active && !view.bannerModel.isEmpty
                    sourceComponent: PermissionsBanner { viewModel: view.bannerModel }
                }

                // Notifications off while briefs or the digest need them.
                Loader {
                    Layout.fillWidth: true
                    Component.onCompleted: setSource("qrc:/kavu/tasks/NotificationsBanner.qml", { "appModel": view.appModel })
                    visible: item !== null && item.visible
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                }

                Rectangle {
                    objectName: "errorBanner"
                    visible: view.appModel.lastError.length > 0
                    Layout.fillWidth: true
                    implicitHeight: errorRow.implicitHeight + 24
                    color: Qt.alpha(Theme.orange, 0.12)
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        SymbolImage {
                            Layout.alignment: Qt.AlignTop
                            symbol: "exclamationmark.triangle.fill"
                            tint: Theme.warningText
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            text: view.appModel.lastError
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                        ToolButton {
                            objectName: "closeErrorButton"
                            Layout.alignment: Qt.AlignTop
                            flat: true
                            icon.source: Theme.symbol("xmark")
                            icon.color: palette.buttonText
                            Accessible.name: qsTranslate("Kavu", "Cerrar aviso")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTranslate("Kavu", "Cerrar aviso")
                            onClicked: library.dismissError()
                        }
                    }
                }

                // The routed view; a new identity builds it anew.
                Repeater {
                    model: [library.detailKind + "|" + library.detailIdentity]
                    delegate: Loader {
                        objectName: "detailView"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Component.onCompleted: {
                            if (library.detailKind === "meeting")
                                setSource("MeetingDetailView.qml", {
                                    "model": view.appModel,
                                    "meetingID": library.detailKey,
                                    "renameRequest": library.renameRequest,
                                    "initialMoment": library.initialMoment,
                                    "followUpComponent": view.followUpComponent
                                })
                            else if (library.detailKind === "askAll")
                                setSource("AskAllView.qml", { "model": view.appModel, "account": view.account })
                            else if (["tasks", "seriesTasks", "projectTasks"].includes(library.detailKind))
                                setSource("qrc:/kavu/tasks/TasksView.qml", {
                                    "appModel": view.appModel,
                                    "kind": library.detailKind,
                                    "key": library.detailKey
                                })
                            else if (library.detailKind === "series")
                                setSource("qrc:/kavu/panels/SeriesView.qml", {
                                    "model": view.appModel,
                                    "selection": library.detailKey,
                                    "account": view.account
                                })
                            else if (library.detailKind === "brief")
                                setSource("qrc:/kavu/panels/MeetingBriefView.qml", {
                                    "model": view.appModel,
                                    "seriesKey": library.detailKey
                                })
                            else
                                sourceComponent = placeholder
                        }
                        Binding {
                            when: item !== null && library.detailKind === "meeting"
                            target: item
                            property: "renameRequest"
                            value: library.renameRequest
                        }
                        Connections {
                            target: item
                            ignoreUnknownSignals: true
                            function onOpenSeries(key) { library.openSeries(key) }
                            function onOpenProject(key) { library.openProject(key) }
                            function onOpenTasks() { library.openTasks() }
                            // Later: the page consumes the request while the binding above hands it over.
                            function onRenameRequestConsumed() { Qt.callLater(view.clearRenameRequest, library.renameRequest) }
                            function onOpenCited(meetingID, seconds) { library.openCited(meetingID, seconds) }
                            function onOpenMeeting(id) { library.openMeeting(id) }
                            function onOpenBrief(key) { library.openBrief(key) }
                            function onOpenGroupTasks(groupID) { library.openGroupTasks(groupID) }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: placeholder
        Item {
            id: holder
            objectName: "placeholder"
            readonly property var titles: ({
                "tasks": qsTranslate("Kavu", "Pendientes"),
                "seriesTasks": qsTranslate("Kavu", "Pendientes"),
                "projectTasks": qsTranslate("Kavu", "Pendientes"),
                "askAll": qsTranslate("Kavu", "Preguntar")
            })
            // An empty library welcomes the user here, where there is room.
            ColumnLayout {
                objectName: "emptyLibraryOverlay"
                visible: library.libraryEmpty
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 440)
                spacing: 14
                KavuMark {
                    Layout.alignment: Qt.AlignHCenter
                    markHeight: 40
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTranslate("Kavu", "Tu primera reunión, aquí.")
                    font: Theme.title(24)
                    color: Theme.primaryText
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "emptyDescription"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: library.emptyDescription
                    color: Theme.secondaryText
                }
                DefaultButton {
                    objectName: "recordNow"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTranslate("Kavu", "Grabar ahora")
                    onClicked: library.startRecording()
                }
            }
            ColumnLayout {
                visible: !library.libraryEmpty
                anchors.centerIn: parent
                spacing: 10
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "doc.text"
                    size: 40
                    tint: Theme.secondaryText
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "placeholderTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: holder.titles[library.detailKind] || qsTranslate("Kavu", "Elige una reunión")
                    font.pointSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.secondaryText
                }
            }
        }
    }

    Component {
        id: meetingRow
        ItemDelegate {
            id: delegate
            readonly property var row: parent ? parent.row : ({})
            width: parent ? parent.width : 0
            highlighted: row.value === library.selection
            leftPadding: 14
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            contentItem: MeetingRow { meeting: delegate.row }
            background: Rectangle {
                color: parent.highlighted ? Qt.alpha(Theme.kavuCoral, 0.18)
                     : parent.hovered ? Qt.alpha(Theme.secondaryText, 0.08) : "transparent"
                radius: 6
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
            }
            onClicked: library.selection = row.value
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: view.showRowMenu(delegate.row.value)
            }
        }
    }

    Component {
        id: itemRow
        ItemDelegate {
            id: item
            readonly property var row: parent ? parent.row : ({})
            width: parent ? parent.width : 0
            highlighted: row.value === library.selection
            leftPadding: 14
            rightPadding: 12
            contentItem: RowLayout {
                spacing: 8
                SymbolImage { symbol: item.row.icon || "" }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Label {
                        Layout.fillWidth: true
                        text: item.row.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: !!item.row.subtitle
                        text: item.row.subtitle || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    visible: (item.row.count || 0) > 0
                    text: item.row.count || 0
                    font.pointSize: 8.5
                    color: Theme.secondaryText
                    leftPadding: 6; rightPadding: 6; topPadding: 1; bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.alpha(Theme.secondaryText, 0.15)
                    }
                }
            }
            onClicked: library.selection = row.value
            background: Rectangle {
                color: parent.highlighted ? Qt.alpha(Theme.kavuCoral, 0.18)
                     : parent.hovered ? Qt.alpha(Theme.secondaryText, 0.08) : "transparent"
                radius: 6
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
            }
        }
    }

    Component {
        id: sectionRow
        ItemDelegate {
            id: section
            readonly property var row: parent ? parent.row : ({})
            width: parent ? parent.width : 0
            leftPadding: 14
            topPadding: 14
            contentItem: RowLayout {
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: section.row.title || ""
                    font.pointSize: 9
                    font.weight: Font.DemiBold
                    color: Theme.secondaryText
                }
                Label {
                    textFormat: Text.PlainText
                    text: section.row.expanded ? "\u2304" : "\u203a"
                    color: Theme.secondaryText
                }
            }
            background: Item {}
            onClicked: library.toggleSection(row.section)
        }
    }

    Component {
        id: dayRow
        Item {
            id: day
            readonly property var row: parent ? parent.row : ({})
            implicitHeight: heading.implicitHeight
            DayHeader {
                id: heading
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 14
                anchors.rightMargin: 12
                title: day.row.title || ""
                count: day.row.count === undefined ? -1 : day.row.count
                isToday: day.row.isToday === true
            }
        }
    }

    Component {
        id: headerRow
        Label {
            textFormat: Text.PlainText
            readonly property var row: parent ? parent.row : ({})
            leftPadding: 14
            topPadding: 8
            bottomPadding: 4
            text: row.title || ""
            font.pointSize: 9
            font.weight: Font.DemiBold
            color: Theme.secondaryText
        }
    }

    Component {
        id: noticeRow
        Label {
            textFormat: Text.PlainText
            readonly property var row: parent ? parent.row : ({})
            leftPadding: 14
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            text: row.title || ""
            font.pointSize: 9.5
            color: Theme.secondaryText
        }
    }

    Component {
        id: linkRow
        ItemDelegate {
            id: link
            readonly property var row: parent ? parent.row : ({})
            width: parent ? parent.width : 0
            leftPadding: 14
            icon.source: row.kind === "loadEarlier" ? Theme.symbol("clock.arrow.circlepath") : ""
            readonly property color ink: row.kind === "thisWeekOnly" ? Theme.secondaryText : Theme.kavuCoralText
            icon.width: 14
            icon.height: 14
            icon.color: ink
            text: row.title || ""
            font.pointSize: 9.5
            palette.text: ink
            palette.buttonText: ink
            background: Item {}
            onClicked: {
                if (row.kind === "more")
                    library.toggleAllShown(row.section)
                else if (row.kind === "loadEarlier")
                    library.loadEarlierWeek()
                else if (row.kind === "thisWeekOnly")
                    library.showThisWeekOnly()
            }
        }
    }
}
