import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// One meeting's page: the find bar, then one ListView whose header holds the
// page's header and the tab's content, and whose rows are the transcript's
// segments, built only when in view. Every rule lives in the view model.
Page {
    id: root

    // Given by the library.
    property var model: null
    property string meetingID
    property string renameRequest
    property var initialMoment: undefined
    // Filled by the application: the follow-up composer for the sheet (it is
    // given `meetingID` and `model`, and signals `closed()`).
    property Component followUpComponent: null

    // Whether the library handles the series and project links.
    property bool canOpenSeries: true
    property bool canOpenProject: true

    signal openSeries(string key)
    signal openProject(string projectID)
    signal openTasks()
    // The rename request was taken: the library sets its own to none.
    signal renameRequestConsumed()

    readonly property alias page: vm
    // Whether the find bar was made: it is kept once opened.
    property bool findBarMade: false

    // The detail column fills the page; this is its size anywhere else.
    implicitWidth: 720
    implicitHeight: 620
    readonly property alias list: list

    readonly property color accent: palette.highlight
    readonly property color primaryColor: palette.windowText
    readonly property color secondaryColor: Theme.secondaryText
    readonly property bool onTranscript: vm.tab === "Transcripción"

    MeetingPageViewModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
        renameRequest: root.renameRequest
        initialMoment: root.initialMoment
        onRenameRequestConsumed: root.renameRequestConsumed()
        onScrollRequested: (elementID) => list.scrollTo(elementID)
        // The bar exists once showFind is set, before this is asked.
        onFindFocusRequested: if (findBarLoader.item) findBarLoader.item.field.forceActiveFocus()
    }

    Shortcut {
        sequences: [StandardKey.Find]
        onActivated: vm.openFind()
    }
    Shortcut {
        sequences: ["Ctrl+G", "F3"]
        enabled: vm.showFind && vm.canStepFind
        onActivated: vm.findNext()
    }
    Shortcut {
        sequences: ["Shift+Ctrl+G", "Shift+F3"]
        enabled: vm.showFind && vm.canStepFind
        onActivated: vm.findPrevious()
    }
    Shortcut {
        sequence: "Escape"
        enabled: vm.showFind && findBarLoader.item !== null && findBarLoader.item.field.activeFocus
        onActivated: vm.closeFind()
    }

    header: ToolBar {
        objectName: "toolbar"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 6

            ToolButton {
                objectName: "findButton"
                text: qsTranslate("Kavu", "Buscar en esta reunión")
                display: AbstractButton.IconOnly
                contentItem: SymbolGlyph { name: "magnifyingglass"; font.pixelSize: 16; horizontalAlignment: Text.AlignHCenter }
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Buscar una palabra en esta reunión (Ctrl+F)")
                onClicked: vm.openFind()
            }
            ToolButton {
                objectName: "followUpButton"
                enabled: vm.canFollowUp
                text: qsTranslate("Kavu", "Preparar seguimiento")
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Un correo o mensaje con lo acordado, listo para enviar")
                onClicked: vm.openFollowUp()
            }
            Item { Layout.fillWidth: true }
            // The "Vista" picker: one segment per tab, drawn from the view
            // model's tab alone.
            Row {
                objectName: "tabPicker"
                Accessible.name: qsTranslate("Kavu", "Vista")
                spacing: 0
                Repeater {
                    model: ["Resumen", "Transcripción"]
                    Button {
                        required property string modelData
                        objectName: "tab-" + modelData
                        text: qsTranslate("Kavu", modelData)
                        flat: vm.tab !== modelData
                        highlighted: vm.tab === modelData
                        font.pixelSize: 12
                        onClicked: vm.tab = modelData
                    }
                }
            }
            ToolButton {
                id: actionsButton
                objectName: "actionsButton"
                text: qsTranslate("Kavu", "Acciones")
                onClicked: {
                    if (actionsButton.actionsMenuObject === null)
                        actionsButton.actionsMenuObject = actionsMenuComponent.createObject(actionsButton)
                    actionsButton.actionsMenuObject.open()
                }

                // Made the first time it opens.
                property Menu actionsMenuObject: null
                Component {
                    id: actionsMenuComponent
                    Menu {
                        id: actionsMenu
                        objectName: "actionsMenu"
                        y: actionsButton.height
                        width: 340

                        MenuItem {
                            objectName: "copySummary"
                            text: qsTranslate("Kavu", "Copiar resumen completo")
                            enabled: vm.canCopySummary
                            onTriggered: vm.copySummary()
                        }
                        Menu {
                            id: sectionMenu
                            objectName: "copySectionMenu"
                            title: qsTranslate("Kavu", "Copiar sección")
                            enabled: vm.canCopySummary
                            Instantiator {
                                model: vm.sectionTitles
                                delegate: PlainMenuItem {
                                    required property string modelData
                                    required property int index
                                    text: modelData
                                    onTriggered: vm.copySection(index)
                                }
                                onObjectAdded: (index, object) => sectionMenu.insertItem(index, object)
                                onObjectRemoved: (index, object) => sectionMenu.removeItem(object)
                            }
                        }
                        MenuItem {
                            objectName: "copyTranscript"
                            text: qsTranslate("Kavu", "Copiar transcripción")
                            enabled: vm.canCopyTranscript
                            onTriggered: vm.copyTranscript()
                        }
                        MenuSeparator {}
                        Menu {
                            id: templateMenu
                            objectName: "templateMenu"
                            title: vm.templateMenuTitle
                            enabled: vm.canResummarize
                            Instantiator {
                                model: vm.templateItems
                                delegate: PlainMenuItem {
                                    required property var modelData
                                    text: (modelData.checked ? "\u2713 " : "") + modelData.name
                                    onTriggered: vm.chooseTemplate(modelData.raw)
                                }
                                onObjectAdded: (index, object) => templateMenu.insertItem(index, object)
                                onObjectRemoved: (index, object) => templateMenu.removeItem(object)
                            }
                        }
                        MenuItem {
                            objectName: "resummarize"
                            text: qsTranslate("Kavu", "Volver a resumir")
                            enabled: vm.canResummarize
                            onTriggered: vm.resummarize()
                        }
                        MenuItem {
                            objectName: "reprocess"
                            text: qsTranslate("Kavu", "Procesar de nuevo (transcribir + resumir)")
                            enabled: vm.canReprocess
                            PlainToolTip {
                                visible: parent.hovered && vm.reprocessTooltip !== ""
                                text: vm.reprocessTooltip
                            }
                            // A disabled item still shows why.
                            hoverEnabled: true
                            onTriggered: vm.reprocess()
                        }
                        MenuSeparator {}
                        MenuItem {
                            objectName: "reveal"
                            text: qsTranslate("Kavu", "Mostrar en el gestor de archivos")
                            onTriggered: vm.revealFolder()
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The find bar is made the first time it opens, then kept.
        Loader {
            id: findBarLoader
            objectName: "findBarLoader"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            active: vm.showFind || root.findBarMade
            visible: vm.showFind
            sourceComponent: findBarComponent
            onLoaded: root.findBarMade = true
        }
        Rectangle {
            visible: vm.showFind
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(root.primaryColor.r, root.primaryColor.g, root.primaryColor.b, 0.12)
        }

        ListView {
            id: list
            objectName: "pageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 14
            model: vm.transcriptRows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // Centres the element with this identifier, animated.
            function scrollTo(elementID) {
                const from = contentY
                if (elementID.startsWith("line-")) {
                    positionViewAtIndex(parseInt(elementID.substring(5)), ListView.Center)
                } else {
                    const target = root.findNamed(headerItem, elementID)
                    if (!target)
                        return
                    const y = target.mapToItem(contentItem, 0, 0).y
                    const top = originY
                    const bottom = Math.max(top, originY + contentHeight - height)
                    contentY = Math.min(bottom, Math.max(top, y + target.height / 2 - height / 2))
                }
                const to = contentY
                if (to === from)
                    return
                contentY = from
                scrollAnimation.to = to
                scrollAnimation.restart()
            }

            NumberAnimation {
                id: scrollAnimation
                objectName: "scrollAnimation"
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }

            // New live lines stay in view: the live view has no rows, so the
            // bottom is the end of the header.
            function stickToBottom() {
                if (root.onTranscript && vm.isLive)
                    contentY = Math.max(originY, originY + contentHeight - height)
            }
            onContentHeightChanged: Qt.callLater(stickToBottom)
            onHeightChanged: Qt.callLater(stickToBottom)

            header: ColumnLayout {
                width: list.width
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.topMargin: 20
                    Layout.bottomMargin: 12
                    spacing: 6
                    MeetingHeader {
                        objectName: "meetingHeader"
                        page: vm
                        model: root.model
                        canOpenSeries: root.canOpenSeries
                        canOpenProject: root.canOpenProject
                        Layout.fillWidth: true
                        onOpenSeries: (key) => root.openSeries(key)
                        onOpenProject: (key) => root.openProject(key)
                    }
                    MeetingHeaderTips {
                        Layout.fillWidth: true
                        model: root.model
                        meetingID: vm.meetingID
                    }
                    MeetingStatusArea {
                        objectName: "statusArea"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        page: vm
                        model: root.model
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(root.primaryColor.r, root.primaryColor.g, root.primaryColor.b, 0.12)
                }
                Loader {
                    objectName: "tabContent"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 760 + 48
                    sourceComponent: !root.onTranscript ? summaryTab
                        : vm.transcriptState === "live" ? liveTab
                        : vm.transcriptState === "empty" ? emptyTranscript : rowsTop
                }
            }

            delegate: Item {
                id: row
                required property int index
                required property string elementID
                required property string speaker
                required property string speakerKey
                required property string time
                required property string html
                required property bool marked

                objectName: elementID
                width: Math.min(list.width, 760 + 48)
                implicitHeight: rowBody.implicitHeight + (marked ? 8 : 0)

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    radius: 6
                    color: row.marked ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.15) : "transparent"
                }
                RowLayout {
                    id: rowBody
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Text {
                        objectName: "rowTime"
                        Layout.preferredWidth: 48
                        Layout.alignment: Qt.AlignTop
                        horizontalAlignment: Text.AlignRight
                        topPadding: 1
                        text: row.time
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize
                        font.features: { "tnum": 1 }
                        color: Theme.tertiaryText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "rowSpeaker"
                            text: row.speaker
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.captionSize
                            font.bold: true
                            color: vm.speakerColor(row.speakerKey, root.accent, Theme.dark)
                        }
                        TextEdit {
                            objectName: "rowText"
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            // Our own escaped markup: only the find background.
                            textFormat: TextEdit.RichText
                            wrapMode: TextEdit.Wrap
                            text: row.html
                            font.pixelSize: 13
                            color: root.primaryColor
                        }
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => {
                        root.showLineMenu(row, row.index, point.position.x, point.position.y)
                    }
                }
            }

            footer: Item { width: list.width; height: 24 }
        }
    }

    Component {
        id: findBarComponent
        RowLayout {
            id: findBar
            objectName: "findBar"
            readonly property alias field: findField
            spacing: 8

            SymbolGlyph {
                name: "magnifyingglass"
                font.pixelSize: 14
                color: root.secondaryColor
            }
            TextField {
                id: findField
                objectName: "findField"
                Layout.fillWidth: true
                placeholderText: qsTranslate("Kavu", "Buscar en esta reunión")
                text: vm.findQuery
                font.pixelSize: 12
                onTextEdited: vm.findQuery = text
                Keys.onReturnPressed: vm.findNext()
                Keys.onEnterPressed: vm.findNext()
            }
            Text {
                objectName: "findCounter"
                visible: vm.findCounter !== ""
                text: vm.findCounter
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.features: { "tnum": 1 }
                color: root.secondaryColor
            }
            ToolButton {
                objectName: "findPrevious"
                enabled: vm.canStepFind
                flat: true
                Accessible.name: qsTranslate("Kavu", "Anterior")
                contentItem: SymbolGlyph { name: "chevron.up"; font.pixelSize: 14; horizontalAlignment: Text.AlignHCenter }
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Anterior (Mayús+Ctrl+G)")
                onClicked: vm.findPrevious()
            }
            ToolButton {
                objectName: "findNext"
                enabled: vm.canStepFind
                flat: true
                Accessible.name: qsTranslate("Kavu", "Siguiente")
                contentItem: SymbolGlyph { name: "chevron.down"; font.pixelSize: 14; horizontalAlignment: Text.AlignHCenter }
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Siguiente (Ctrl+G o ↩)")
                onClicked: vm.findNext()
            }
            ToolButton {
                objectName: "findDone"
                flat: true
                text: qsTranslate("Kavu", "Listo")
                font.pixelSize: 12
                onClicked: vm.closeFind()
            }
        }
    }

    Component {
        id: summaryTab
        // The minutes, their states, notes and added to-dos, padded 24 on
        // every side.
        Item {
        implicitHeight: summaryLoader.item ? summaryLoader.item.implicitHeight + 48 : 0
        Loader {
            id: summaryLoader
            objectName: "summaryTab"
            anchors.fill: parent
            anchors.margins: 24
            Component.onCompleted: setSource("qrc:/kavu/panels/SummaryTab.qml", {
                "model": root.model,
                "meetingID": vm.meetingID,
                "canOpenTasks": true,
                "showFind": vm.showFind,
                "findQuery": vm.findQuery,
                "currentID": vm.findTarget
            })
            Binding { target: summaryLoader.item; property: "showFind"; value: vm.showFind; when: summaryLoader.status === Loader.Ready }
            Binding { target: summaryLoader.item; property: "findQuery"; value: vm.findQuery; when: summaryLoader.status === Loader.Ready }
            Binding { target: summaryLoader.item; property: "currentID"; value: vm.findTarget; when: summaryLoader.status === Loader.Ready }
            Connections {
                target: summaryLoader.item
                ignoreUnknownSignals: true
                function onShowMoment(seconds) { vm.showMoment(seconds) }
                function onShowTranscript() { vm.tab = "Transcripción" }
                function onOpenTasks() { root.openTasks() }
            }
        }
        }
    }

    Component {
        id: liveTab
        ColumnLayout {
            LiveTranscriptView {
                objectName: "liveLines"
                Layout.fillWidth: true
                Layout.margins: 24
                model: root.model
                meetingID: vm.meetingID
                latest: 0
            }
        }
    }
    Component {
        id: emptyTranscript
        ColumnLayout {
            objectName: "noTranscript"
            spacing: 8
            Item { implicitHeight: 84 }
            SymbolGlyph {
                Layout.alignment: Qt.AlignHCenter
                name: "text.bubble"
                font.pixelSize: 36
                color: root.secondaryColor
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTranslate("Kavu", "Sin transcripción")
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.bold: true
                color: root.secondaryColor
            }
        }
    }
    Component {
        id: rowsTop
        ColumnLayout {
            spacing: 14
            Item { implicitHeight: 10 }
            ReassignedNotice {
                objectName: "transcriptReassignedNotice"
                visible: vm.showsReassignedNotice
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                onUpdateRequested: vm.resummarize()
            }
            Text {
                objectName: "lineMenuHint"
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "¿Una línea no es de esa persona? Haz clic derecho sobre ella y elige quién la dijo.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Item { implicitHeight: 0 }
        }
    }

    // A transcript line's menu: who really said it.
    // Made the first time it opens.
    property Menu lineMenuObject: null
    function showLineMenu(row, index, x, y) {
        if (root.lineMenuObject === null)
            root.lineMenuObject = lineMenuComponent.createObject(root)
        root.lineMenuObject.lineIndex = index
        root.lineMenuObject.popup(row, x, y)
    }
    Component {
        id: lineMenuComponent
        Menu {
            id: lineMenu
            objectName: "lineMenu"
            property int lineIndex: -1

            Menu {
                id: reassignMenu
                objectName: "reassignMenu"
                title: qsTranslate("Kavu", "Esto lo dijo…")
                enabled: !vm.isBusy
                Instantiator {
                    model: lineMenu.lineIndex >= 0 && vm.hasMeeting ? vm.reassignMenu(lineMenu.lineIndex) : []
                    delegate: PlainMenuItem {
                        required property var modelData
                        objectName: "reassign-" + modelData.raw
                        text: modelData.label
                        onTriggered: vm.reassignLine(lineMenu.lineIndex, modelData.raw)
                    }
                    onObjectAdded: (index, object) => reassignMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => reassignMenu.removeItem(object)
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "reassignNewPerson"
                    text: qsTranslate("Kavu", "Otra persona")
                    onTriggered: vm.reassignToNewPerson(lineMenu.lineIndex)
                }
            }
        }
    }

    // The follow-up sheet is made the first time it opens, then kept.
    property bool followUpSheetMade: false
    Loader {
        active: vm.showFollowUp || root.followUpSheetMade
        sourceComponent: followUpSheetComponent
        onLoaded: root.followUpSheetMade = true
    }
    Component {
        id: followUpSheetComponent
        Popup {
            id: followUpSheet
            objectName: "followUpSheet"
            parent: Overlay.overlay
            anchors.centerIn: parent
            // Centred on the window, so sized by it too: the page's own
            // height leaves out the banners above it.
            width: Math.min(640, parent.width - 40)
            height: Math.min(560, parent.height - 40)
            modal: true
            // Takes the keys when it opens, so Escape closes it.
            focus: true
            visible: vm.showFollowUp
            closePolicy: Popup.CloseOnEscape
            onClosed: vm.closeFollowUp()

            Loader {
                objectName: "followUpLoader"
                anchors.fill: parent
                focus: true
                active: followUpSheet.visible && root.followUpComponent !== null
                sourceComponent: root.followUpComponent
                onLoaded: {
                    if (item.meetingID !== undefined)
                        item.meetingID = vm.meetingID
                    if (item.model !== undefined)
                        item.model = root.model
                    if (item.closed !== undefined)
                        item.closed.connect(vm.closeFollowUp)
                }
            }
        }
    }

    function findNamed(item, name) {
        if (!item)
            return null
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const found = findNamed(child, name)
            if (found)
                return found
        }
        return null
    }
}
