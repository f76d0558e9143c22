import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Onboarding

// The last step: what is still missing, the three choices and the test
// recording; its two buttons end the onboarding.
ColumnLayout {
    id: step
    property QtObject appModel
    readonly property alias viewModel: vm
    readonly property alias testButton: testButton
    signal finish(bool testRecording)

    DoneStepModel {
        id: vm
        model: step.appModel
    }
    readonly property color accent: Theme.kavuCoral

    spacing: 8

    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 0
        implicitWidth: mark.implicitWidth
        implicitHeight: 64
        KavuMark {
            id: mark
            anchors.centerIn: parent
            showsNotes: true
            markHeight: 56
        }
    }
    Text {
        objectName: "doneTitle"
        Layout.fillWidth: true
        text: vm.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: Theme.title(30)
        color: Theme.primaryText
    }
    Text {
        objectName: "homeSentence"
        Layout.fillWidth: true
        text: vm.homeSentence
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.secondaryText
    }
    // A picture of the tray, where the desktop has one; its clock runs.
    Rectangle {
        objectName: "trayPicture"
        visible: vm.trayHost
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: trayRow.implicitWidth + 28
        implicitHeight: trayRow.implicitHeight + 16
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.3)
        RowLayout {
            id: trayRow
            anchors.centerIn: parent
            spacing: 14
            SymbolImage { symbol: "wifi"; size: 14; tint: Theme.secondaryText }
            SymbolImage { symbol: "battery.75percent"; size: 14; tint: Theme.secondaryText }
            Rectangle {
                implicitWidth: 14 + 12
                implicitHeight: 14 + 6
                radius: 5
                color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.2)
                SymbolImage { objectName: "trayMark"; anchors.centerIn: parent; symbol: "kavu.mark"; size: 14; tint: Theme.primaryText }
            }
            Text {
                id: trayClock
                objectName: "trayClock"
                property date now: new Date()
                text: now.toLocaleTimeString(Qt.locale(), Locale.ShortFormat)
                textFormat: Text.PlainText
                Timer {
                    interval: 1000
                    repeat: true
                    running: trayClock.visible
                    onTriggered: trayClock.now = new Date()
                }
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryText
            }
        }
    }
    Rectangle {
        objectName: "readiness"
        visible: vm.readiness.length > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 20
        radius: 8
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            RowLayout {
                objectName: "readinessSystemAudio"
                visible: vm.readiness.indexOf("systemAudio") >= 0
                Layout.fillWidth: true
                spacing: 8
                SymbolImage { symbol: "exclamationmark.triangle.fill"; size: 14; tint: Theme.warningText }
                Text {
                    Layout.fillWidth: true
                    objectName: "systemAudioSentence"
                    text: vm.systemAudioSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
                Button {
                    text: qsTranslate("Kavu", "Abrir Configuración")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.openSettings("systemAudio")
                }
                Button {
                    objectName: "readinessVerify"
                    text: qsTranslate("Kavu", "Verificar")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.verify()
                }
            }
            RowLayout {
                objectName: "readinessDownload"
                visible: vm.readiness.indexOf("download") >= 0
                Layout.fillWidth: true
                spacing: 8
                BusyIndicator { running: parent.visible; implicitWidth: 16; implicitHeight: 16 }
                Text {
                    objectName: "downloadSentence"
                    Layout.fillWidth: true
                    text: vm.downloadSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
            }
            RowLayout {
                objectName: "readinessMicrophone"
                visible: vm.readiness.indexOf("microphone") >= 0
                Layout.fillWidth: true
                spacing: 8
                SymbolImage { symbol: "exclamationmark.triangle.fill"; size: 14; tint: Theme.warningText }
                Text {
                    Layout.fillWidth: true
                    text: qsTranslate("Kavu", "No hay ningún micrófono: sin él Kavu no oye tu voz.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
                Button {
                    text: qsTranslate("Kavu", "Abrir Configuración")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.openSettings("microphone")
                }
            }
            Text {
                objectName: "soundSettingsHelp"
                visible: text !== ""
                Layout.fillWidth: true
                text: vm.soundSettingsHelp
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.calloutSize
                color: Theme.warningText
            }
            RowLayout {
                objectName: "readinessDownloadError"
                visible: vm.readiness.indexOf("downloadError") >= 0
                Layout.fillWidth: true
                spacing: 8
                SymbolImage { symbol: "exclamationmark.triangle.fill"; size: 14; tint: Theme.warningText }
                Text {
                    Layout.fillWidth: true
                    objectName: "downloadErrorSentence"
                    text: vm.downloadErrorSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
                Button {
                    text: qsTranslate("Kavu", "Reintentar")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.retryDownload()
                }
            }
            RowLayout {
                objectName: "readinessSummaries"
                visible: vm.readiness.indexOf("summaries") >= 0
                Layout.fillWidth: true
                spacing: 8
                SymbolImage { symbol: "exclamationmark.triangle.fill"; size: 14; tint: Theme.warningText }
                Text {
                    Layout.fillWidth: true
                    objectName: "summariesSentence"
                    text: vm.summariesSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.calloutSize
                    color: Theme.primaryText
                }
                Button {
                    objectName: "summarySettings"
                    text: qsTranslate("Kavu", "Abrir Ajustes")
                    font.pixelSize: Theme.captionSize
                    onClicked: vm.openSummarySettings()
                }
            }
        }
    }
    RowLayout {
        objectName: "choiceLines"
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        Repeater {
            model: vm.choiceLines
            delegate: ChoiceLine {
                required property var modelData
                title: modelData.title
                on: modelData.on
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 2
        implicitHeight: card.implicitHeight + 32
        radius: 12
        color: Qt.rgba(step.accent.r, step.accent.g, step.accent.b, 0.08)
        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTranslate("Kavu", "Pruébalo ahora")
                textFormat: Text.PlainText
                font.pixelSize: Theme.headlineSize
                font.bold: true
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "Habla 30 segundos como en una reunión, por ejemplo: «Marta, ¿me mandas el reporte el viernes?». Kavu se detiene sola y te muestra el resumen con la tarea.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryText
            }
            DefaultButton {
                id: testButton
                objectName: "testRecording"
                Layout.alignment: Qt.AlignHCenter
                Layout.minimumWidth: 240
                text: qsTranslate("Kavu", "Hacer una grabación de prueba")
                icon.source: Theme.symbol("record.circle")
                enabled: vm.microphone
                ToolTip.visible: !enabled && testHover.hovered
                ToolTip.text: qsTranslate("Kavu", "No hay ningún micrófono disponible.")
                HoverHandler { id: testHover }
                onClicked: step.finish(true)
            }
            Button {
                objectName: "finishWithoutTest"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTranslate("Kavu", "Terminar sin probar")
                onClicked: step.finish(false)
            }
        }
    }
}
