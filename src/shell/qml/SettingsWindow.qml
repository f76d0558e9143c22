import QtQuick
import QtQuick.Controls
import Kavu

// The settings window's frame; the settings screens fill it, and the
// window takes the size of the chosen tab.
ApplicationWindow {
    id: window
    title: qsTranslate("Kavu", "Ajustes")
    width: content.item ? content.item.implicitWidth : 560
    height: content.item ? content.item.implicitHeight : 560
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral

    // Opens on a tab, e.g. the recording tab at the calendar folder.
    function showTab(id) {
        if (content.item && content.item.showTab)
            content.item.showTab(id)
    }

    onVisibleChanged: {
        if (!content.item)
            return
        if (visible)
            content.item.appear()
        else
            content.item.disappear()
    }

    Loader {
        id: content
        anchors.fill: parent
        source: shell.settingsContent
    }
}
