import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The tray window: status, download, permissions, error, record or stop,
// automatic recording and the footer.
Pane {
    id: view
    required property var viewModel
    required property var bannerModel
    width: 300
    padding: 14

    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral

    property date now: new Date()
    Timer {
        // The elapsed time counts up on its own while recording; it starts
        // from the present, not from whenever the window was made.
        interval: 1000
        repeat: true
        triggeredOnStart: true
        running: view.viewModel.statusKind === "recording" && view.visible
        onTriggered: view.now = new Date()
    }

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            objectName: "status"
            Layout.fillWidth: true
            spacing: 6
            Rectangle {
                visible: view.viewModel.statusKind === "recording"
                width: 9; height: 9; radius: 4.5
                color: Theme.red
            }
            SymbolImage {
                visible: view.viewModel.statusSymbol.length > 0
                symbol: view.viewModel.statusSymbol
            }
            Label {
                objectName: "statusTitle"
                Layout.fillWidth: true
                text: view.viewModel.statusTitle
                textFormat: Text.PlainText
                font.weight: Font.Bold
                color: view.viewModel.statusKind === "waiting" || view.viewModel.statusKind === "processing"
                       ? Theme.secondaryText : Theme.primaryText
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                objectName: "elapsed"
                visible: view.viewModel.statusKind === "recording"
                text: view.viewModel.elapsedText(view.viewModel.recordingStartedAt, view.now)
                font.features: { "tnum": 1 }
                color: Theme.secondaryText
            }
        }

        Label {
            objectName: "statusDetail"
            visible: text !== ""
            Layout.fillWidth: true
            Layout.topMargin: -6
            text: view.viewModel.statusDetail
            textFormat: Text.PlainText
            font.pointSize: 9
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        ColumnLayout {
            objectName: "download"
            visible: view.viewModel.showsDownload
            Layout.fillWidth: true
            spacing: 4
            ProgressBar {
                Layout.fillWidth: true
                from: 0; to: 1
                value: view.viewModel.downloadProgress
            }
            Label {
                text: qsTranslate("Kavu", "Descargando modelo de transcripción…")
                font.pointSize: 9
            }
        }

        PermissionsBanner {
            Layout.fillWidth: true
            viewModel: view.bannerModel
        }

        RowLayout {
            objectName: "error"
            visible: view.viewModel.showsError
            Layout.fillWidth: true
            spacing: 6
            SymbolImage {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                tint: Theme.warningText
            }
            Label {
                objectName: "errorText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: view.viewModel.errorText
                textFormat: Text.PlainText
                font.pointSize: 9
                wrapMode: Text.Wrap
            }
            ToolButton {
                objectName: "closeError"
                Layout.alignment: Qt.AlignTop
                icon.source: Theme.symbol("xmark")
                icon.color: palette.buttonText
                icon.width: 12; icon.height: 12
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Cerrar aviso")
                Accessible.name: qsTranslate("Kavu", "Cerrar aviso")
                onClicked: view.viewModel.closeError()
            }
        }

        // The window's one filled button, its dot white on the brand colour;
        // red while it stops a recording.
        DefaultButton {
            objectName: "recordButton"
            Layout.fillWidth: true
            implicitHeight: 36
            text: view.viewModel.recordButtonTitle
            icon.source: Theme.symbol(view.viewModel.recordButtonSymbol)
            fill: view.viewModel.isRecording ? Theme.redFill : Theme.kavuCoralFill
            onClicked: view.viewModel.recordOrStop()
        }

        KavuSwitch {
            id: autoRecordSwitch
            objectName: "autoRecord"
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Grabar reuniones automáticamente")
            font.pixelSize: Theme.calloutSize
            // Wraps rather than cutting the label short in the narrow window.
            contentItem: Label {
                textFormat: Text.PlainText
                leftPadding: autoRecordSwitch.indicator.width + autoRecordSwitch.spacing
                text: autoRecordSwitch.text
                font: autoRecordSwitch.font
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
            }
            checked: view.viewModel.autoRecord
            onToggled: view.viewModel.autoRecord = checked
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.tertiaryText
        }

        RowLayout {
            Layout.fillWidth: true
            KavuLinkButton {
                objectName: "openLibrary"
                text: qsTranslate("Kavu", "Abrir Kavu")
                onClicked: view.viewModel.openLibrary()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "settings"
                flat: true
                icon.source: Theme.symbol("gearshape")
                icon.color: palette.buttonText
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Ajustes")
                Accessible.name: qsTranslate("Kavu", "Ajustes")
                onClicked: view.viewModel.openSettings()
            }
            ToolButton {
                objectName: "quit"
                flat: true
                icon.source: Theme.symbol("power")
                icon.color: palette.buttonText
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Salir de Kavu")
                Accessible.name: qsTranslate("Kavu", "Salir de Kavu")
                onClicked: view.viewModel.quit()
            }
        }
    }

    QuitAlert {
        id: quitAlert
        anchors.centerIn: parent
        width: view.width - 20
        onAnswered: (quitAnyway) => view.viewModel.answerQuitAlert(quitAnyway)
    }
    Connections {
        target: view.viewModel
        function onQuitAlertRequested() { quitAlert.open() }
    }
}
