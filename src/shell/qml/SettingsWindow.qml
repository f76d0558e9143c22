import QtQuick
import QtQuick.Controls
import Kavu

// The settings window's frame; the settings screens fill it, and the
// window takes the size of the chosen tab.
ApplicationWindow {
    id: window
    title: qsTranslate("Kavu", "Ajustes")
    // The limits follow the tab, not the window's own size: bound to the
    // size, a new limit that clamps the window loops back into itself.
    readonly property int frameWidth: content.item ? content.item.implicitWidth : 560
    readonly property int frameHeight: content.item ? content.item.implicitHeight : 560
    // A screen shorter than the tab: the window fits it, its title bar
    // included, and the tab scrolls. Grown past the screen's bottom, it
    // moves up.
    readonly property int fittedHeight: Math.min(frameHeight, fit.room)
    width: frameWidth
    height: fittedHeight
    minimumWidth: frameWidth
    maximumWidth: frameWidth
    minimumHeight: fittedHeight
    maximumHeight: fittedHeight
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText

    ScreenFit {
        id: fit
        target: window
    }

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

    // Closes like any settings window: Escape, or the close shortcut.
    Shortcut {
        objectName: "closeShortcut"
        sequences: ["Ctrl+W", "Escape"]
        context: Qt.WindowShortcut
        onActivated: window.close()
    }

    Loader {
        id: content
        anchors.fill: parent
        source: shell.settingsContent
    }
}
