import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// "Permisos": one row per permission, "Listo" when granted, else its button.
FormSection {
    id: permissions
    property QtObject section
    property QtObject settings

    title: qsTranslate("Kavu", "Permisos")

    component Done: RowLayout {
        spacing: 4
        SymbolImage { symbol: "checkmark.circle.fill"; size: 14; tint: Theme.greenText }
        Label { objectName: "doneLabel"; text: qsTranslate("Kavu", "Listo"); color: Theme.greenText; font.pixelSize: Theme.bodySize }
    }

    FormRow {
        objectName: "microphoneRow"
        label: qsTranslate("Kavu", "Micrófono")
        Done { visible: permissions.section !== null && permissions.section.microphoneGranted }
        Button {
            objectName: "allowMicrophone"
            visible: permissions.section !== null && !permissions.section.microphoneGranted
            text: qsTranslate("Kavu", "Permitir")
            onClicked: permissions.section.allowMicrophone()
        }
    }
    FormRow {
        objectName: "systemAudioRow"
        label: qsTranslate("Kavu", "Audio del sistema")
        Done { visible: permissions.section !== null && permissions.section.systemAudioHeard }
        Button {
            objectName: "reviewSystemAudio"
            visible: permissions.section === null || !permissions.section.systemAudioHeard
            text: qsTranslate("Kavu", "Revisar")
            onClicked: permissions.section.reviewSystemAudio()
        }
    }
    Caption {
        objectName: "soundSettingsHelp"
        visible: text !== ""
        text: permissions.section !== null ? permissions.section.soundSettingsHelp : ""
        color: Theme.warningText
    }
    FormRow {
        objectName: "notificationsRow"
        label: qsTranslate("Kavu", "Notificaciones")
        Done { visible: permissions.section !== null && permissions.section.notificationsGranted }
        Button {
            objectName: "allowNotificationsPermission"
            visible: permissions.section !== null && !permissions.section.notificationsGranted
            text: qsTranslate("Kavu", "Permitir")
            onClicked: permissions.section.allowNotifications()
        }
    }
    Caption {
        objectName: "notificationSettingsHelp"
        visible: text !== ""
        text: permissions.section !== null ? permissions.section.notificationSettingsHelp : ""
        color: Theme.warningText
    }
    FormRow {
        objectName: "calendarRow"
        label: qsTranslate("Kavu", "Calendario")
        Done { visible: permissions.section !== null && permissions.section.calendarGranted }
        Button {
            objectName: "allowCalendar"
            visible: permissions.section !== null && !permissions.section.calendarGranted
            text: qsTranslate("Kavu", "Permitir")
            onClicked: permissions.section.allowCalendar()
        }
    }
}
