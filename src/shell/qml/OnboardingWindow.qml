import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The onboarding window's frame: its title, size and place; the screens'
// layer gives the steps that fill it.
ApplicationWindow {
    id: onboarding
    title: qsTranslate("Kavu", "Bienvenida a Kavu")
    width: 600
    height: 640
    minimumWidth: 600
    minimumHeight: 640
    maximumWidth: 600
    maximumHeight: 640
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    // Centred where the platform lets an application place its windows.
    x: Screen.width > 0 ? (Screen.width - width) / 2 : 0
    y: Screen.height > 0 ? (Screen.height - height) / 2 : 0
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText

    // Every showing starts at the first step: the content is made when the
    // window shows and dropped when it closes.
    onVisibleChanged: {
        if (visible && !content.item)
            loadContent()
    }
    // Later: the close may come from a button inside the content.
    onClosing: Qt.callLater(function() {
        if (!onboarding.visible) {
            content.source = ""
            content.sourceComponent = null
        }
    })
    function loadContent() {
        if (shell.onboardingContent.length > 0)
            content.setSource(shell.onboardingContent, {
                "appModel": appModel,
                "account": account
            })
        else
            content.sourceComponent = brandOnly
    }

    Loader {
        id: content
        objectName: "onboardingContent"
        anchors.fill: parent
        // A focus scope: without focus here no field of a step gets typing.
        focus: true
    }
    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onCloseRequested() { onboarding.close() }
        function onLibraryRequested() { shell.openWindow("library") }
        function onCalendarSettingsRequested() { shell.openCalendarSettings() }
    }

    Component {
        id: brandOnly
        ColumnLayout {
            spacing: 16
            KavuMark { Layout.alignment: Qt.AlignHCenter; markHeight: 48; showsNotes: true }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTranslate("Kavu", "Bienvenida a Kavu")
                font: Theme.title(30)
            }
        }
    }
}
