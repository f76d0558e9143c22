import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Onboarding

// The microphone and system audio Kavu needs to record, notifications and
// the calendar, the automatic recording and the reminder to tell the others.
ColumnLayout {
    id: step
    property QtObject appModel
    readonly property alias viewModel: vm
    // Kavu's settings at the calendar folder's row.
    signal calendarSettingsRequested()

    PermissionsStepModel {
        id: vm
        model: step.appModel
        onCalendarSettingsRequested: step.calendarSettingsRequested()
    }
    SystemColors { id: colors }
    Component.onCompleted: vm.appear()

    spacing: 10

    StepHeader {
        icon: "waveform.badge.mic"
        title: qsTranslate("Kavu", "Para grabar tus reuniones")
        subtitle: qsTranslate("Kavu", "Kavu necesita oír tu voz y la de los demás.")
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: -8
        spacing: 8
        SymbolImage {
            symbol: vm.missingCount === 0 ? "checkmark.circle.fill" : "hand.tap.fill"
            size: 16
            tint: vm.missingCount === 0 ? colors.green : colors.blue
        }
        Text {
            objectName: "statusLine"
            Layout.fillWidth: true
            text: vm.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.calloutSize
            font.weight: Font.Medium
            color: Theme.primaryText
        }
    }
    PermissionRow {
        objectName: "microphoneRow"
        icon: "mic"
        title: qsTranslate("Kavu", "Micrófono")
        pending: !vm.microphone
        detail: vm.microphone ? qsTranslate("Kavu", "Para transcribir tu voz")
                              : qsTranslate("Kavu", "Para transcribir tu voz. No hay ningún micrófono disponible.")
        DoneBadge { visible: vm.microphone }
        DefaultButton {
            objectName: "microphoneSettings"
            visible: !vm.microphone
            text: qsTranslate("Kavu", "Abrir Configuración")
            onClicked: vm.openSettings("microphone")
        }
    }
    PermissionRow {
        objectName: "systemAudioRow"
        icon: "speaker.wave.2"
        title: qsTranslate("Kavu", "Audio del sistema")
        pending: vm.systemAudio !== 2
        detail: qsTranslate("Kavu", "Para oír a los demás participantes")
        DefaultButton {
            objectName: "systemAudioAllow"
            visible: vm.systemAudio === 0
            text: qsTranslate("Kavu", "Permitir")
            onClicked: vm.verify()
        }
        BusyIndicator {
            objectName: "systemAudioChecking"
            visible: vm.systemAudio === 1
            running: visible
            implicitWidth: 22
            implicitHeight: 22
        }
        DoneBadge { visible: vm.systemAudio === 2 }
        DefaultButton {
            objectName: "systemAudioSettings"
            visible: vm.systemAudio === 3
            text: qsTranslate("Kavu", "Abrir Configuración")
            onClicked: vm.openSettings("systemAudio")
        }
        DefaultButton {
            objectName: "systemAudioVerify"
            visible: vm.systemAudio === 3
            text: qsTranslate("Kavu", "Verificar")
            onClicked: vm.verify()
        }
    }
    Text {
        objectName: "silentHint"
        visible: vm.systemAudio === 3
        Layout.fillWidth: true
        text: qsTranslate("Kavu", "Kavu no oyó el sonido de prueba. En la configuración de sonido, revisa que la salida no esté silenciada y pulsa Verificar.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.captionSize
        color: Theme.warningText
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
    PermissionRow {
        objectName: "notificationsRow"
        icon: "bell"
        title: qsTranslate("Kavu", "Notificaciones")
        optional: true
        detail: qsTranslate("Kavu", "Te avisa cuando graba y antes de tus reuniones")
        DoneBadge { visible: vm.notificationsAllowed }
        Button {
            objectName: "notificationsAllow"
            visible: !vm.notificationsAllowed && vm.notifications === 0
            text: qsTranslate("Kavu", "Permitir")
            onClicked: vm.requestNotifications()
        }
        Button {
            objectName: "notificationsSettings"
            visible: !vm.notificationsAllowed && vm.notifications !== 0
            text: qsTranslate("Kavu", "Abrir Configuración")
            onClicked: vm.openSettings("notifications")
        }
    }
    Text {
        objectName: "notificationSettingsHelp"
        visible: text !== ""
        Layout.fillWidth: true
        text: vm.notificationSettingsHelp
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.calloutSize
        color: Theme.warningText
    }
    PermissionRow {
        objectName: "calendarRow"
        icon: "calendar"
        title: qsTranslate("Kavu", "Calendario")
        optional: true
        detail: qsTranslate("Kavu", "Cada reunión toma el nombre de su evento y sabe quién fue invitado")
        DoneBadge { visible: vm.calendarReady }
        Button {
            objectName: "calendarSettings"
            visible: !vm.calendarReady && vm.calendarDenied
            text: qsTranslate("Kavu", "Abrir Configuración")
            onClicked: vm.openSettings("calendar")
        }
        Button {
            objectName: "calendarAllow"
            visible: !vm.calendarReady && !vm.calendarDenied
            text: qsTranslate("Kavu", "Permitir")
            onClicked: vm.requestCalendar()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: autoRow.implicitHeight + 24
        radius: 10
        color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.08)
        RowLayout {
            id: autoRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Item {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 22
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: "record.circle"
                    size: 20
                    tint: Theme.secondaryText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: qsTranslate("Kavu", "Grabar automáticamente")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    color: Theme.primaryText
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTranslate("Kavu", "Cuando entras a Zoom, Meet, Teams, Slack, Webex o Discord")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
            }
            KavuSwitch {
                objectName: "autoRecordSwitch"
                checked: step.appModel ? step.appModel.autoRecord : false
                // The model decides what shows next; the flip must not cut the binding.
                onToggled: {
                    step.appModel.autoRecord = checked
                    checked = Qt.binding(() => step.appModel ? step.appModel.autoRecord : false)
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 6
        SymbolImage {
            symbol: "exclamationmark.bubble"
            size: 12
            tint: Theme.secondaryText
        }
        Text {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Avisa siempre a los participantes que vas a grabar.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
    }
}
