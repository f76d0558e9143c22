import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The recording tab: automatic recording, how long audio stays, the
// calendar with the briefs, and the permissions.
ColumnLayout {
    id: tab
    property QtObject settings
    property QtObject permissionsSection
    readonly property QtObject appModel: settings.model
    readonly property alias retentionDialog: retentionDialog

    spacing: 14

    FormSection {
        title: qsTranslate("Kavu", "Grabación")
        FormToggle {
            objectName: "autoRecord"
            text: qsTranslate("Kavu", "Grabar reuniones automáticamente")
            on: tab.appModel.autoRecord
            onFlipped: value => tab.appModel.autoRecord = value
        }
        Caption {
            text: qsTranslate("Kavu", "Kavu empieza a grabar cuando entras a una llamada de Zoom, Meet, Teams, Slack, Webex o Discord, y se detiene cuando termina. Avisa siempre a los participantes: en muchos lugares grabar sin su consentimiento es ilegal.")
        }
        FormPicker {
            objectName: "retention"
            label: qsTranslate("Kavu", "Guardar el audio de las reuniones")
            options: tab.settings.retentionOptions
            value: tab.appModel.audioRetentionDays
            onPicked: value => tab.settings.pickRetention(value)
        }
        Caption {
            text: qsTranslate("Kavu", "La transcripción, el resumen y las tareas se quedan siempre. Sin el audio no se puede usar «Procesar de nuevo». Una hora de reunión ocupa unos 220 MB.")
        }
    }

    ConfirmDialog {
        id: retentionDialog
        objectName: "retentionDialog"
        title: tab.settings.retentionTitle
        message: qsTranslate("Kavu", "La transcripción, el resumen y las tareas se quedan. No se puede deshacer.")
        buttons: [{id: "confirm", text: qsTranslate("Kavu", "Borrar audio"), role: "destructive"},
                  {id: "cancel", text: qsTranslate("Kavu", "Cancelar"), role: "cancel"}]
        onPressed: id => { if (id === "confirm") tab.settings.confirmRetention() }
        onDismissed: tab.settings.dismissRetention()
    }
    Connections {
        target: tab.settings
        function onRetentionChanged() {
            if (tab.settings.retentionPending)
                retentionDialog.open()
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Calendario")
        FormToggle {
            objectName: "useCalendar"
            text: qsTranslate("Kavu", "Usar mi calendario")
            on: tab.settings.calendarShownOn
            onFlipped: value => tab.settings.setCalendarEnabled(value)
        }
        FormRow {
            objectName: "calendarFolderRow"
            label: qsTranslate("Kavu", "Carpeta de calendarios")
            Label {
                objectName: "calendarFolder"
                Layout.maximumWidth: 260
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                text: tab.settings.calendarFolder.length > 0 ? tab.settings.calendarFolder : qsTranslate("Kavu", "Ninguna")
                color: Theme.secondaryText
                font.pixelSize: Theme.calloutSize
            }
            Button {
                objectName: "chooseCalendarFolder"
                text: qsTranslate("Kavu", "Elegir…")
                onClicked: tab.settings.chooseCalendarFolder()
            }
        }
        FormRow {
            label: qsTranslate("Kavu", "Tu correo en las invitaciones")
            TextField {
                objectName: "calendarUserEmail"
                Layout.preferredWidth: 220
                placeholderText: qsTranslate("Kavu", "tu@correo.com")
                text: tab.settings.calendarUserEmail
                onEditingFinished: tab.settings.calendarUserEmail = text
            }
        }
        RowLayout {
            objectName: "calendarPermissionRow"
            visible: tab.settings.showsCalendarPermissionRow
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTranslate("Kavu", "Kavu necesita permiso para ver tu calendario.")
                font.pixelSize: Theme.captionSize
                color: Theme.primaryText
            }
            Button {
                objectName: "grantCalendar"
                text: qsTranslate("Kavu", "Dar permiso")
                onClicked: tab.settings.chooseCalendarFolder()
            }
        }
        ColumnLayout {
            objectName: "briefControls"
            visible: tab.settings.showsBriefControls
            Layout.fillWidth: true
            spacing: 8
            FormToggle {
                objectName: "briefsEnabled"
                text: qsTranslate("Kavu", "Avisarme antes de mis reuniones")
                on: tab.appModel.briefsEnabled
                onFlipped: value => tab.appModel.briefsEnabled = value
            }
            RowLayout {
                objectName: "notificationWarning"
                visible: tab.settings.showsNotificationWarning
                Layout.fillWidth: true
                Caption {
                    text: qsTranslate("Kavu", "Las notificaciones de Kavu están apagadas en el escritorio: estos avisos no se verán.")
                    color: Theme.warningText
                }
                Button {
                    objectName: "allowNotifications"
                    text: qsTranslate("Kavu", "Permitir")
                    onClicked: tab.settings.allowNotifications()
                }
            }
            RowLayout {
                objectName: "testReminderRow"
                visible: tab.appModel.briefsEnabled
                Layout.fillWidth: true
                Caption {
                    text: qsTranslate("Kavu", "¿No te llegan? Prueba uno: si no aparece, revisa las notificaciones de Kavu en la configuración del escritorio.")
                }
                Button {
                    objectName: "testReminder"
                    text: qsTranslate("Kavu", "Probar aviso")
                    onClicked: tab.settings.sendTestReminder()
                }
            }
            FormPicker {
                objectName: "briefMinutes"
                visible: tab.appModel.briefsEnabled
                label: qsTranslate("Kavu", "Cuánto antes")
                options: tab.settings.briefMinuteOptions
                value: tab.appModel.briefMinutes
                onPicked: value => tab.appModel.briefMinutes = value
            }
        }
        Caption {
            objectName: "activationHint"
            visible: tab.settings.showsActivationHint
            text: qsTranslate("Kavu", "Activa el calendario para recibir avisos antes de tus reuniones.")
        }
        Caption {
            text: qsTranslate("Kavu", "Cada reunión toma el nombre de su evento y sabe quién fue invitado. Usa los calendarios .ics de la carpeta que elijas. Antes de una reunión que ya tuviste (mismo nombre), Kavu te avisa qué quedó pendiente la vez pasada.")
        }
    }

    PermissionsSection {
        visible: tab.permissionsSection !== null
        section: tab.permissionsSection
        settings: tab.settings
    }
}
