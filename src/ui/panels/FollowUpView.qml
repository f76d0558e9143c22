import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels

// The follow-up sheet of one meeting: format picker, the draft to edit and
// the share, mail and copy buttons. Every rule lives in FollowUpViewModel.
FocusScope {
    id: sheet
    objectName: "followUpView"

    property var model: null
    property string meetingID
    signal closed()

    readonly property alias viewModel: vm

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 40

    FollowUpViewModel {
        id: vm
        model: sheet.model
        meetingID: sheet.meetingID
    }
    Component.onCompleted: vm.start()
    Component.onDestruction: vm.close()

    function close() {
        vm.close()
        sheet.closed()
    }

    Keys.onEscapePressed: close()

    // As tall as the sheet: the body takes what the rest leaves and scrolls,
    // so the buttons stay in sight in a short window.
    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: sheet.width - 40
        height: sheet.height - 40
        spacing: 14

        ColumnLayout {
            spacing: 2
            Label {
                objectName: "followUpTitle"
                text: qsTranslate("Kavu", "Seguimiento")
                font: Theme.title(24)
                color: Theme.primaryText
            }
            Label {
                objectName: "languageLine"
                Layout.fillWidth: true
                text: vm.languageLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryText
            }
        }

        TabBar {
            id: picker
            objectName: "formatPicker"
            Layout.fillWidth: true
            currentIndex: vm.formatIndex
            TabButton {
                objectName: "formatEmail"
                text: qsTranslate("Kavu", "Correo")
                checked: vm.formatIndex === 0
                onClicked: vm.formatRaw = "email"
            }
            TabButton {
                objectName: "formatMessage"
                text: qsTranslate("Kavu", "Mensaje (Slack, WhatsApp, Teams)")
                checked: vm.formatIndex === 1
                onClicked: vm.formatRaw = "message"
            }
        }

        Item {
            objectName: "loadingBlock"
            visible: vm.loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: vm.loading
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTranslate("Kavu", "Escribiendo el seguimiento…")
                    color: Theme.secondaryText
                }
            }
        }

        ColumnLayout {
            objectName: "draftBlock"
            visible: !vm.loading && vm.hasDraft
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14

            // Made on the computer: why, and where the cloud is set up.
            RowLayout {
                objectName: "localOnlyNotice"
                visible: vm.localOnly
                Layout.fillWidth: true
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    size: 14
                    tint: Theme.warningText
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTranslate("Kavu", "Borrador hecho en tu computadora: Kavu no tiene acceso a un modelo en la nube. Inicia sesión o agrega tu clave en Ajustes › Avanzado para uno más completo.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "openCloudSettings"
                    Layout.alignment: Qt.AlignTop
                    text: qsTranslate("Kavu", "Abrir Ajustes")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.openCloudSettings()
                }
            }

            TextField {
                id: subjectField
                objectName: "subjectField"
                visible: vm.isEmail
                Layout.fillWidth: true
                placeholderText: qsTranslate("Kavu", "Asunto")
                text: vm.subject
                onTextEdited: vm.subject = text
            }
            Rectangle {
                objectName: "bodyBox"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 100
                implicitHeight: 280
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(Theme.secondaryText, 0.3)
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 4
                    TextArea {
                        id: bodyField
                        objectName: "bodyField"
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Theme.bodySize
                        background: null
                        text: vm.body
                        onTextChanged: if (text !== vm.body) vm.body = text
                    }
                }
            }
            Label {
                objectName: "creditCaption"
                visible: vm.creditOn
                Layout.fillWidth: true
                text: vm.creditCaption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Label {
                objectName: "cloudFailedNotice"
                visible: vm.cloudFailed
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "No pudimos redactarlo en la nube; este es más simple. Puedes cerrar y volver a intentarlo.")
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionSize
                color: Theme.warningText
            }
        }

        RowLayout {
            id: buttonRow
            Layout.fillWidth: true
            spacing: 8
            // A disabled button gets no hover of its own: the row's tells
            // when the pointer is over the share button.
            HoverHandler { id: rowHover }
            Button {
                objectName: "closeButton"
                text: qsTranslate("Kavu", "Cerrar")
                onClicked: sheet.close()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: shareButton
                objectName: "shareButton"
                visible: !vm.loading && vm.hasDraft
                enabled: vm.canShare
                text: qsTranslate("Kavu", "Compartir…")
                PlainToolTip {
                    objectName: "shareUnavailableTip"
                    visible: !shareButton.enabled && shareButton.visible && rowHover.hovered
                             && shareButton.contains(shareButton.mapFromItem(buttonRow, rowHover.point.position))
                    text: qsTranslate("Kavu", "No hay dónde compartirlo en este escritorio. Usa Copiar.")
                }
                icon.source: Theme.symbol("square.and.arrow.up")
                icon.color: palette.buttonText
                // The desktop's targets for the text as it stands now.
                onClicked: {
                    shareMenu.targets = vm.openShare()
                    shareMenu.popup(shareButton, 0, shareButton.height)
                }
                Menu {
                    id: shareMenu
                    objectName: "shareMenu"
                    property var targets: []
                    Instantiator {
                        model: shareMenu.targets
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "shareTarget-" + modelData.id
                            text: modelData.name
                            icon.name: modelData.icon
                            onTriggered: vm.share(modelData.id)
                        }
                        onObjectAdded: (index, object) => shareMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => shareMenu.removeItem(object)
                    }
                }
            }
            Button {
                objectName: "mailButton"
                visible: !vm.loading && vm.hasDraft && vm.isEmail
                text: qsTranslate("Kavu", "Abrir en el correo")
                icon.source: Theme.symbol("envelope")
                icon.color: palette.buttonText
                onClicked: vm.openInMail()
            }
            DefaultButton {
                id: copyButton
                objectName: "copyButton"
                visible: !vm.loading && vm.hasDraft
                text: vm.copied ? qsTranslate("Kavu", "Copiado") : qsTranslate("Kavu", "Copiar")
                icon.source: Theme.symbol(vm.copied ? "checkmark" : "doc.on.doc")
                onClicked: vm.copy()
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: copyButton.visible && !bodyField.activeFocus
        onActivated: vm.copy()
    }
}
