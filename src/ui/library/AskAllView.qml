import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library
import Kavu.Settings

// The chat over all meetings: questions go to the application model, which
// keeps the conversation in the chat store; this pane only draws that chat
// and its controls from AskAllViewModel.
FocusScope {
    id: pane
    objectName: "askAllView"

    required property var model
    // The account whose session the pane follows; none: the cloud client's.
    property var account: null
    signal openCited(string meetingID, var seconds)

    readonly property alias viewModel: vm
    readonly property var chat: vm.chat
    readonly property color accent: Theme.kavuCoral

    AskAllViewModel {
        id: vm
        model: pane.model
        account: pane.account
        onOpenCited: (meetingID, seconds) => pane.openCited(meetingID, seconds)
    }

    Component.onCompleted: {
        vm.refresh()
        field.forceActiveFocus()
        list.lastCount = pane.chat ? pane.chat.messageCount : 0
        if (list.lastCount > 0)
            list.requestScroll(false)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            Layout.bottomMargin: 12
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SymbolImage {
                    symbol: "sparkle.magnifyingglass"
                    size: 22
                    tint: Theme.secondaryText
                }
                Label {
                    objectName: "askAllTitle"
                    Layout.fillWidth: true
                    text: qsTranslate("Kavu", "Pregunta a todas tus reuniones")
                    font: Theme.title(24)
                    color: Theme.primaryText
                    elide: Text.ElideRight
                }
                ToolButton {
                    objectName: "clearChatButton"
                    text: qsTranslate("Kavu", "Borrar chat")
                    icon.name: "user-trash-symbolic"
                    icon.color: palette.buttonText
                    display: AbstractButton.TextBesideIcon
                    enabled: pane.chat !== null && pane.chat.canClear
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Borrar esta conversación")
                    onClicked: pane.chat.confirmClear = true
                }
            }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "Kavu busca en tu computadora las reuniones que sirven y solo envía esas (su resumen y fragmentos) para responder.")
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }
            RowLayout {
                objectName: "costLine"
                visible: pane.chat !== null && pane.chat.costLine.length > 0
                spacing: 4
                Rectangle {
                    implicitWidth: Theme.calloutSize + 2
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: "transparent"
                    border.color: Theme.secondaryText
                    Text {
                        anchors.centerIn: parent
                        text: "$"
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
                Label {
                    text: pane.chat ? pane.chat.costLine : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.25) }

        // The message list.
        Flickable {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: stack.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            property int lastCount: 0
            property bool scrollAnimated: false
            readonly property real end: Math.max(0, contentHeight - height)

            // Keeps to the bottom while the new rows lay themselves out.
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
                objectName: "scrollAnimation"
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }
            Timer { id: follow; interval: 400 }

            Connections {
                target: pane.chat
                function onChanged() {
                    const count = pane.chat.messageCount
                    if (count !== list.lastCount) {
                        list.lastCount = count
                        list.requestScroll(true)
                    }
                }
            }

            ColumnLayout {
                id: stack
                x: 24
                y: 24
                width: Math.min(760, list.width - 48)
                spacing: 14

                // Example questions while the chat is empty.
                ColumnLayout {
                    objectName: "suggestions"
                    visible: pane.chat !== null && pane.chat.messageCount === 0
                    Layout.bottomMargin: 8
                    spacing: 8
                    Label {
                        text: qsTranslate("Kavu", "Pregunta lo que quieras sobre todas tus reuniones.")
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySize
                    }
                    Repeater {
                        model: pane.chat ? pane.chat.suggestions : []
                        delegate: KavuLinkButton {
                            required property string modelData
                            required property int index
                            objectName: "suggestion" + index
                            text: modelData
                            font.pixelSize: Theme.bodySize
                            enabled: pane.chat.suggestionsEnabled
                            onClicked: pane.chat.send(modelData)
                        }
                    }
                }

                Repeater {
                    model: vm.messages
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
                                    color: Qt.alpha(pane.accent, 0.15)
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
                            ColumnLayout {
                                objectName: "answer"
                                spacing: 10
                                MarkdownView {
                                    Layout.fillWidth: true
                                    view: bubble.modelData.markdown
                                }
                                FlowRow {
                                    objectName: "sources"
                                    Layout.fillWidth: true
                                    visible: bubble.modelData.chips.length > 0
                                    spacing: 6
                                    Repeater {
                                        model: bubble.modelData.chips
                                        delegate: AbstractButton {
                                            id: chip
                                            required property var modelData
                                            objectName: "chip" + modelData.number
                                            padding: 0
                                            leftPadding: 8
                                            rightPadding: 8
                                            topPadding: 4
                                            bottomPadding: 4
                                            PlainToolTip {
                                                visible: parent.hovered
                                                delay: 600
                                                text: modelData.tooltip
                                            }
                                            onClicked: pane.chat.openChip(modelData.meetingID, modelData.at)
                                            background: Rectangle {
                                                radius: height / 2
                                                color: Qt.alpha(Theme.secondaryText, chip.hovered ? 0.18 : 0.1)
                                            }
                                            contentItem: Row {
                                                spacing: 4
                                                Text {
                                                    textFormat: Text.PlainText
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: chip.modelData.number
                                                    font.pixelSize: Theme.captionSize
                                                    font.bold: true
                                                    color: Theme.kavuCoralText
                                                }
                                                Text {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: chip.modelData.title
                                                    textFormat: Text.PlainText
                                                    maximumLineCount: 1
                                                    font.pixelSize: Theme.captionSize
                                                    color: Theme.primaryText
                                                }
                                                Text {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: chip.modelData.detail
                                                    textFormat: Text.PlainText
                                                    font.pixelSize: Theme.captionSize
                                                    color: Theme.secondaryText
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "waiting"
                    visible: pane.chat !== null && pane.chat.waiting
                    spacing: 8
                    BusyIndicator {
                        running: parent.visible
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                    }
                    Label {
                        text: qsTranslate("Kavu", "Buscando en tus reuniones…")
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySize
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.alpha(Theme.secondaryText, 0.25) }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            ColumnLayout {
                objectName: "signInRow"
                visible: pane.chat !== null && pane.chat.showsSignIn
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: qsTranslate("Kavu", "Inicia sesión para preguntarle a tus reuniones.")
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
                SignInButtons {
                    objectName: "signInButtons"
                    appModel: pane.model
                    account: vm.account
                }
            }

            // No way to the cloud model and no sign-in to offer: why the
            // send button is off, and where the own key goes.
            RowLayout {
                objectName: "keyHintRow"
                visible: pane.chat !== null && pane.chat.showsKeyHint
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: qsTranslate("Kavu", "Preguntar usa un modelo en la nube y Kavu no tiene acceso a ninguno. Agrega tu clave en Ajustes › Avanzado › Resúmenes en la nube.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "openCloudSettings"
                    text: qsTranslate("Kavu", "Abrir Ajustes")
                    onClicked: vm.openCloudSettings()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    // One to five lines, then the field scrolls.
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
                            placeholderText: qsTranslate("Kavu", "Pregunta sobre tus reuniones…")
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: Theme.bodySize
                            padding: 0
                            background: null
                            text: pane.chat ? pane.chat.draft : ""
                            onTextChanged: if (pane.chat && pane.chat.draft !== text) pane.chat.draft = text
                            // Return sends; Shift+Return starts a new line.
                            Keys.onPressed: (event) => {
                                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                        && !(event.modifiers & Qt.ShiftModifier)) {
                                    event.accepted = true
                                    pane.chat.send(pane.chat.draft)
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
                    enabled: pane.chat !== null && pane.chat.canSend
                    Accessible.name: qsTranslate("Kavu", "Enviar pregunta")
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTranslate("Kavu", "Enviar pregunta (Ctrl+Intro)")
                    onClicked: pane.chat.send(pane.chat.draft)
                    background: Rectangle {
                        radius: width / 2
                        color: sendButton.enabled ? pane.accent : Qt.alpha(Theme.secondaryText, 0.35)
                        opacity: sendButton.pressed ? 0.7 : 1
                    }
                    contentItem: Item {
                        SymbolImage {
                            anchors.centerIn: parent
                            symbol: "arrow.up"
                            size: 16
                            tint: "white"
                        }
                    }
                    Shortcut {
                        sequences: ["Ctrl+Return", "Ctrl+Enter"]
                        enabled: sendButton.enabled
                        onActivated: pane.chat.send(pane.chat.draft)
                    }
                }
            }
        }
    }

    PlainDialog {
        id: confirm
        objectName: "confirmClear"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTranslate("Kavu", "¿Borrar esta conversación?")
        onClosed: if (pane.chat) pane.chat.confirmClear = false
        Connections {
            target: pane.chat
            function onConfirmClearChanged() {
                if (pane.chat.confirmClear)
                    confirm.open()
                else
                    confirm.close()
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
                    pane.chat.clearChat()
                    confirm.close()
                }
            }
            Button {
                text: qsTranslate("Kavu", "Cancelar")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: confirm.close()
            }
        }
    }
}
