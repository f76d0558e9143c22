import QtQuick
import Kavu.Settings

// The settings window's content in the application: its view models made
// from the application's model (the process's account is the default).
Item {
    id: scene
    implicitWidth: content.item ? content.item.implicitWidth : 560
    implicitHeight: content.item ? content.item.implicitHeight : 560

    function appear() { if (content.item) content.item.appear() }
    function disappear() { if (content.item) content.item.disappear() }
    function showTab(id) { if (host.settings) host.settings.tab = id }

    SettingsHost {
        id: host
        model: appModel
        onOpenWindow: id => shell.openWindow(id)
    }
    Loader {
        id: content
        anchors.fill: parent
        active: host.settings !== null
        sourceComponent: SettingsView {
            settings: host.settings
            permissionsSection: host.permissionsSection
        }
        onLoaded: item.appear()
    }
}
