import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import "qrc:/kavu/library"
import Kavu.Library
import Kavu.Panels
import Kavu.Settings

// The page of one series or project: header with the open to-dos, facts and
// meeting strip, then the chat about its meetings. The rules live in
// SeriesPageViewModel and its SeriesChat.
FocusScope {
    id: page
    objectName: "seriesView"

    required property var model
    // "series:" or "project:" and the key.
    required property string selection
    property var account: null
    // Which navigation actions the library hands the page.
    property bool canOpenTasks: true
    property bool canOpenBrief: true
    // Drawn in the project row's place on a series page; none: no row.
    property Component projectsRow: Component {
        SeriesProjectsRow {
            model: page.model
            seriesKey: vm.key
            seriesTitle: vm.title
            onOpenProject: (key) => page.openProject(key)
        }
    }

    signal openMeeting(string id)
    signal openProject(string key)
    signal openBrief(string key)
    signal openGroupTasks(string groupID)

    readonly property alias viewModel: vm
    readonly property var chat: vm.chat
    readonly property color accent: Theme.kavuCoral

    implicitWidth: 760
    implicitHeight: 720

    SeriesPageViewModel {
        id: vm
        model: page.model
        account: page.account
        selection: page.selection
        canOpenTasks: page.canOpenTasks
        canOpenBrief: page.canOpenBrief
    }

    Component.onCompleted: {
        field.forceActiveFocus()
        list.lastCount = page.chat ? page.chat.messageCount : 0
        if (list.lastCount > 0)
            list.requestScroll(false)
    }

    // The card of the meeting being recorded counts its time.
    Timer {
        interval: 1000
        repeat: true
        running: vm.hasRunningMeeting
        onTriggered: vm.tick()
    }

    // The conversation keeps at least this much of the page. Where the page is
    // shorter (a small window, a banner above it), the header scrolls with the
    // conversation, and the question field stays in sight below it.
    readonly property real chatMinimum: 120
    readonly property real headerHeight: 20 + header.implicitHeight + 12
    readonly property bool headerScrolls:
        height < headerHeight + 1 + chatMinimum + 1 + bottomBar.implicitHeight + 24

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: header
            objectName: "seriesHeader"
            // In one of its two places: above the conversation, or at the
            // top of the conversation's scroller.
            parent: page.headerScrolls ? scrolledHeaderSlot : fixedHeaderSlot
            x: 24
            y: 20
            width: parent ? parent.width - 48 : 0
            spacing: 10

            RowLayout {
                id: titleRow
                Layout.fillWidth: true
                spacing: 8
                SymbolImage {
                    id: titleSymbol
                    symbol: vm.isProject ? "number" : "folder"
                    size: 22
                    tint: Theme.secondaryText
                }
                Label {
                    id: seriesTitle
                    objectName: "seriesTitle"
                    visible: !vm.editing
                    // A long title elides; a project's pencil follows its name.
                    Layout.fillWidth: true
                    Layout.maximumWidth: vm.isProject ? implicitWidth : Number.POSITIVE_INFINITY
                    text: vm.title
                    textFormat: Text.PlainText
                    font: Theme.title(24)
                    color: Theme.primaryText
                    elide: Text.ElideRight
                }
                ToolButton {
                    id: renameButton
                    objectName: "renameButton"
                    visible: vm.isProject && !vm.editing
                    flat: true
                    icon.source: Theme.symbol("pencil")
                    icon.color: palette.buttonText
                    Accessible.name: qsTranslate("Kavu", "Cambiar el nombre del proyecto")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTranslate("Kavu", "Cambiar el nombre del proyecto")
                    onClicked: {
                        vm.beginRename()
                        nameField.forceActiveFocus()
                    }
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    visible: vm.editing
                    Layout.maximumWidth: 360
                    Layout.fillWidth: true
                    placeholderText: qsTranslate("Kavu", "Nombre del proyecto")
                    font.pixelSize: Theme.title2Size
                    text: vm.newName
                    onTextEdited: vm.newName = text
                    onAccepted: vm.saveRename()
                    Keys.onEscapePressed: vm.cancelRename()
                }
                Button {
                    objectName: "saveNameButton"
                    visible: vm.editing
                    focusPolicy: Qt.NoFocus // Escape stays with the field
                    text: qsTranslate("Kavu", "Guardar")
                    onClicked: vm.saveRename()
                }
                Button {
                    objectName: "cancelNameButton"
                    visible: vm.editing
                    focusPolicy: Qt.NoFocus
                    text: qsTranslate("Kavu", "Cancelar")
                    onClicked: vm.cancelRename()
                }
                Item { Layout.fillWidth: vm.isProject || vm.editing }
                ToolButton {
                    id: clearChatButton
                    objectName: "clearChatButton"
                    // The title comes first: where it and the button's words
                    // do not both fit, the button keeps its icon, and its tip
                    // and accessible name still say what it does.
                    readonly property real titleNeeds: titleSymbol.width + titleRow.spacing + seriesTitle.implicitWidth
                        + (renameButton.visible ? titleRow.spacing + renameButton.implicitWidth : 0) + titleRow.spacing
                    text: qsTranslate("Kavu", "Borrar chat")
                    icon.name: "user-trash-symbolic"
                    icon.color: palette.buttonText
                    display: vm.editing || titleNeeds + labelledClearChat.implicitWidth <= titleRow.width
                             ? AbstractButton.TextBesideIcon : AbstractButton.IconOnly
                    enabled: page.chat !== null && page.chat.canClear
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Borrar la conversación de esta serie")
                    onClicked: page.chat.confirmClear = true
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "renameError"
                visible: vm.renameError.length > 0
                text: vm.renameError
                font.pixelSize: Theme.captionSize
                color: Theme.warningText
            }

            Loader {
                objectName: "projectsRowSlot"
                Layout.fillWidth: true
                active: !vm.isProject && page.projectsRow !== null
                visible: active
                sourceComponent: page.projectsRow
            }

            Rectangle {
                objectName: "openBlock"
                visible: vm.showsOpenBlock
                Layout.fillWidth: true
                implicitHeight: openGrid.implicitHeight + 20
                radius: 10
                color: Qt.alpha(Theme.secondaryText, 0.08)
                // The buttons end the count's line while the whole line fits;
                // else they go under it, and under each other if need be.
                GridLayout {
                    id: openGrid
                    anchors.fill: parent
                    anchors.margins: 10
                    columnSpacing: 10
                    rowSpacing: 8
                    columns: !openActions.visible
                             || openRow.implicitWidth + columnSpacing + openActions.implicitWidth <= width ? 2 : 1

                    RowLayout {
                        id: openRow
                        Layout.fillWidth: true
                        spacing: 10
                        SymbolImage { symbol: "checklist"; tint: Theme.secondaryText }
                        KavuLinkButton {
                            objectName: "openCountLink"
                            visible: vm.openCount > 0 && page.canOpenTasks
                            text: vm.openTitle
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.DemiBold
                            ToolTip.visible: hovered
                            ToolTip.text: qsTranslate("Kavu", "Verlos en Pendientes")
                            onClicked: page.openGroupTasks(vm.selection)
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "openCountText"
                            visible: !(vm.openCount > 0 && page.canOpenTasks)
                            text: vm.openTitle
                            font.pixelSize: Theme.calloutSize
                            font.weight: vm.openCount > 0 ? Font.DemiBold : Font.Normal
                            color: vm.openCount > 0 ? Theme.primaryText : Theme.secondaryText
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "countsLine"
                            visible: vm.openCount > 0
                            Layout.fillWidth: true
                            text: vm.countsLine
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: Theme.calloutSize
                            color: Theme.secondaryText
                        }
                        Item { Layout.fillWidth: vm.openCount === 0 }
                    }

                    FlowRow {
                        id: openActions
                        objectName: "openActions"
                        // The buttons' own conditions: a hidden row hides its buttons too.
                        visible: vm.archiveCount > 0 || vm.showsBriefButton
                        // Beside the count it keeps to the line's end; under it,
                        // it takes the block's width to wrap in.
                        Layout.fillWidth: openGrid.columns === 1
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        spacing: 10
                        Button {
                            id: archiveButton
                            objectName: "archiveButton"
                            visible: vm.archiveCount > 0
                            flat: true
                            text: vm.archiveLabel
                            font.pixelSize: Theme.calloutSize
                            // Elided only when even a line of its own is too short.
                            implicitWidth: Math.min(openGrid.width, Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                                                             implicitContentWidth + leftPadding + rightPadding))
                            onClicked: archiveDialog.open()
                        }
                        Button {
                            id: briefButton
                            objectName: "briefButton"
                            visible: vm.showsBriefButton
                            text: qsTranslate("Kavu", "Prepárate para la próxima")
                            icon.source: Theme.symbol("calendar.badge.clock")
                            icon.color: palette.buttonText
                            implicitWidth: Math.min(openGrid.width, Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                                                             implicitContentWidth + leftPadding + rightPadding))
                            onClicked: page.openBrief(vm.key)
                        }
                    }
                }
            }

            RowLayout {
                objectName: "factsLine"
                spacing: 12
                Row {
                    spacing: 4
                    SymbolImage { anchors.verticalCenter: parent.verticalCenter; symbol: "video"; size: 14; tint: Theme.secondaryText }
                    Label { objectName: "meetingsFact"; text: vm.meetingsFact; textFormat: Text.PlainText; font.pixelSize: Theme.calloutSize; color: Theme.secondaryText }
                }
                Row {
                    visible: vm.sinceFact.length > 0
                    spacing: 4
                    SymbolImage { anchors.verticalCenter: parent.verticalCenter; symbol: "calendar"; size: 14; tint: Theme.secondaryText }
                    Label { objectName: "sinceFact"; text: vm.sinceFact; textFormat: Text.PlainText; font.pixelSize: Theme.calloutSize; color: Theme.secondaryText }
                }
                Row {
                    visible: vm.costFact.length > 0
                    spacing: 4
                    // No theme icon for a dollar sign: drawn here.
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 14
                        implicitHeight: 14
                        radius: 7
                        color: "transparent"
                        border.color: Theme.secondaryText
                        Text {
                            anchors.centerIn: parent
                            text: "$"
                            font.pixelSize: Theme.captionSize - 2
                            color: Theme.secondaryText
                        }
                    }
                    Label { objectName: "costFact"; text: vm.costFact; textFormat: Text.PlainText; font.pixelSize: Theme.calloutSize; color: Theme.secondaryText }
                }
            }

            ListView {
                objectName: "meetingStrip"
                Layout.fillWidth: true
                implicitHeight: contentItem.childrenRect.height
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: vm.cards
                delegate: AbstractButton {
                    id: card
                    required property var modelData
                    objectName: "card-" + modelData.id
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    PlainToolTip {
                        visible: parent.hovered
                        delay: 600
                        text: modelData.help
                    }
                    onClicked: page.openMeeting(modelData.id)
                    background: Rectangle {
                        radius: 8
                        color: Qt.alpha(Theme.secondaryText, card.hovered ? 0.16 : 0.10)
                    }
                    contentItem: Column {
                        spacing: 2
                        Label {
                            visible: card.modelData.name.length > 0
                            width: Math.min(implicitWidth, 220)
                            text: card.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.DemiBold
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: card.modelData.date
                            font.pixelSize: Theme.calloutSize
                            font.weight: Font.Medium
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "cardTime"
                            text: card.modelData.id === vm.runningID ? vm.runningTime : card.modelData.time
                            font.pixelSize: Theme.captionSize
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        // The header's place above the conversation.
        Item {
            id: fixedHeaderSlot
            Layout.fillWidth: true
            visible: !page.headerScrolls
            implicitHeight: visible ? page.headerHeight : 0
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.25); visible: !page.headerScrolls }

        Flickable {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: stack.y + stack.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            // Shown while the header scrolls here: what lies below it is
            // there to be scrolled to.
            ScrollBar.vertical: ScrollBar { policy: page.headerScrolls ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            property int lastCount: 0
            property bool scrollAnimated: false
            readonly property real end: Math.max(0, contentHeight - height)

            // Follows the bottom while the new rows lay themselves out.
            function requestScroll(animated) {
                scrollAnimated = animated
                follow.restart()
                Qt.callLater(applyScroll)
            }
            function applyScroll() {
                if (scrollAnimated) {
                    if (!scroll.running || scroll.to !== end) {
                        scroll.to = end
                        scroll.restart()
                    }
                } else {
                    contentY = end
                }
            }
            onEndChanged: if (follow.running) applyScroll()

            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }
            Timer { id: follow; interval: 400 }

            Connections {
                target: page.chat
                function onChanged() {
                    const count = page.chat.messageCount
                    if (count !== list.lastCount) {
                        list.lastCount = count
                        if (count > 0)
                            list.requestScroll(true)
                    }
                }
            }

            // The header's place where the page is short, with its divider.
            Item {
                id: scrolledHeaderSlot
                width: list.width
                height: page.headerScrolls ? page.headerHeight + 1 : 0
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 1
                    visible: page.headerScrolls
                    color: Qt.alpha(Theme.secondaryText, 0.25)
                }
            }

            ColumnLayout {
                id: stack
                x: 24
                y: scrolledHeaderSlot.height + 24
                width: Math.min(760, list.width - 48)
                spacing: 14

                ColumnLayout {
                    objectName: "suggestions"
                    visible: page.chat !== null && page.chat.messageCount === 0
                    Layout.bottomMargin: 8
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        objectName: "chatIntro"
                        text: page.chat ? page.chat.intro : ""
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySize
                    }
                    Repeater {
                        model: page.chat ? page.chat.suggestions : []
                        delegate: KavuLinkButton {
                            required property string modelData
                            required property int index
                            objectName: "suggestion" + index
                            text: modelData
                            font.pixelSize: Theme.bodySize
                            enabled: page.chat.suggestionsEnabled
                            onClicked: page.chat.send(modelData)
                        }
                    }
                }

                Repeater {
                    model: page.chat ? page.chat.messages : []
                    delegate: Loader {
                        id: bubble
                        required property var modelData
                        objectName: "message-" + modelData.id
                        Layout.fillWidth: true
                        sourceComponent: modelData.kind === "question" ? question
                                       : modelData.kind === "warning" ? warning : answer

                        Component {
                            id: question
                            RowLayout {
                                objectName: "question"
                                spacing: 0
                                Item { Layout.fillWidth: true; Layout.minimumWidth: 80 }
                                Rectangle {
                                    readonly property real room: bubble.width - 80
                                    implicitWidth: Math.min(measure.implicitWidth, room - 24) + 24
                                    implicitHeight: questionText.implicitHeight + 16
                                    radius: 12
                                    color: Qt.alpha(page.accent, 0.15)
                                    Text {
                                        id: measure
                                        visible: false
                                        text: bubble.modelData.text
                                        textFormat: Text.PlainText
                                        font: questionText.font
                                    }
                                    TextEdit {
                                        id: questionText
                                        x: 12
                                        y: 8
                                        width: parent.width - 24
                                        text: bubble.modelData.text
                                        textFormat: TextEdit.PlainText
                                        readOnly: true
                                        selectByMouse: true
                                        wrapMode: TextEdit.Wrap
                                        font.pixelSize: Theme.bodySize
                                        color: Theme.primaryText
                                    }
                                }
                            }
                        }
                        Component {
                            id: warning
                            RowLayout {
                                objectName: "warning"
                                spacing: 6
                                SymbolImage {
                                    Layout.alignment: Qt.AlignTop
                                    symbol: "exclamationmark.triangle"
                                    tint: Theme.warningText
                                }
                                Label {
                                    objectName: "warningText"
                                    Layout.fillWidth: true
                                    text: bubble.modelData.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.warningText
                                    font.pixelSize: Theme.bodySize
                                }
                            }
                        }
                        Component {
                            id: answer
                            MarkdownView {
                                objectName: "answer"
                                view: bubble.modelData.markdown
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "waiting"
                    visible: page.chat !== null && page.chat.waiting
                    spacing: 8
                    BusyIndicator {
                        running: parent.visible
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    Label {
                        text: qsTranslate("Kavu", "Leyendo los resúmenes…")
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySize
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.25) }

        ColumnLayout {
            id: bottomBar
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            Rectangle {
                objectName: "chatAccess"
                visible: page.chat !== null && page.chat.notice.length > 0
                Layout.fillWidth: true
                implicitHeight: accessRow.implicitHeight + 20
                radius: 8
                color: Qt.alpha(Theme.orange, 0.08)
                RowLayout {
                    id: accessRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Label {
                        textFormat: Text.PlainText
                        objectName: "chatAccessText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: page.chat && page.chat.notice === "backend"
                              ? qsTranslate("Kavu", "El chat necesita conexión a los resúmenes en la nube: revisa Ajustes › Avanzado.")
                              : qsTranslate("Kavu", "Inicia sesión para preguntarle a tus reuniones. Lo que escribas se queda aquí.")
                        font.pixelSize: Theme.calloutSize
                        color: Theme.secondaryText
                    }
                    SignInButtons {
                        objectName: "signInButtons"
                        visible: page.chat !== null && page.chat.notice === "signIn"
                        appModel: page.model
                        account: page.account
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    readonly property real lineHeight: fieldMetrics.height
                    implicitHeight: Math.min(field.implicitHeight, lineHeight * 5 + 8) + 16
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.alpha(Theme.secondaryText, 0.3)

                    FontMetrics { id: fieldMetrics; font: field.font }

                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 8
                        TextArea {
                            id: field
                            objectName: "questionField"
                            placeholderText: page.chat ? page.chat.placeholder : ""
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: Theme.bodySize
                            padding: 0
                            background: null
                            text: page.chat ? page.chat.draft : ""
                            onTextChanged: if (page.chat && page.chat.draft !== text) page.chat.draft = text
                            // Return sends; Shift+Return starts a new line.
                            Keys.onPressed: (event) => {
                                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                        && !(event.modifiers & Qt.ShiftModifier)) {
                                    event.accepted = true
                                    page.chat.send(page.chat.draft)
                                }
                            }
                        }
                    }
                }

                RoundButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 30
                    implicitHeight: 30
                    padding: 0
                    flat: true
                    enabled: page.chat !== null && page.chat.canSend
                    Accessible.name: qsTranslate("Kavu", "Enviar pregunta")
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Enviar pregunta (Ctrl+↩)")
                    onClicked: page.chat.send(page.chat.draft)
                    background: Rectangle {
                        radius: width / 2
                        color: sendButton.enabled ? page.accent : Qt.alpha(Theme.secondaryText, 0.35)
                        opacity: sendButton.pressed ? 0.7 : 1
                    }
                    contentItem: Text {
                        text: "\u2191"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.title2Size
                        font.bold: true
                        color: "white"
                    }
                    Shortcut {
                        sequences: ["Ctrl+Return", "Ctrl+Enter"]
                        enabled: sendButton.enabled
                        onActivated: page.chat.send(page.chat.draft)
                    }
                }
            }
        }
    }

    // The clear button with its words, never shown: the width they need.
    ToolButton {
        id: labelledClearChat
        visible: false
        text: clearChatButton.text
        icon.name: clearChatButton.icon.name
        display: AbstractButton.TextBesideIcon
    }

    PlainDialog {
        id: clearDialog
        objectName: "confirmClear"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTranslate("Kavu", "¿Borrar la conversación de esta serie?")
        onClosed: if (page.chat) page.chat.confirmClear = false
        Connections {
            target: page.chat
            function onConfirmClearChanged() {
                if (page.chat.confirmClear)
                    clearDialog.open()
                else
                    clearDialog.close()
            }
        }
        Label {
            text: qsTranslate("Kavu", "Las reuniones y sus resúmenes no se borran.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmClearButton"
                text: qsTranslate("Kavu", "Borrar chat")
                palette.buttonText: Theme.errorText
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    page.chat.clearChat()
                    clearDialog.close()
                }
            }
            Button {
                text: qsTranslate("Kavu", "Cancelar")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: clearDialog.close()
            }
        }
    }

    PlainDialog {
        id: archiveDialog
        objectName: "confirmArchive"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, page.width - 40)
        modal: true
        title: qsTranslate("Kavu", "¿Archivar los pendientes de hace más de un mes?")
        Label {
            width: parent.width
            text: qsTranslate("Kavu", "Quedan como «ya no necesarias» en Pendientes, donde puedes reabrirlos. Siguen en el resumen de cada reunión.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmArchiveButton"
                text: vm.archiveAction
                palette.buttonText: Theme.errorText
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    vm.archive()
                    archiveDialog.close()
                }
            }
            Button {
                text: qsTranslate("Kavu", "Cancelar")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: archiveDialog.close()
            }
        }
    }
}
