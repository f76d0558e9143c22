import QtQuick
import QtQuick.Controls
import Kavu

// The window of a user-initiated update check. Closing it counts as
// "Más tarde".
ApplicationWindow {
    id: window
    title: qsTranslate("Kavu", "Actualizar Kavu")
    // The limits follow the content, not the window's own size: bound to the
    // size, a limit that clamps the window loops back into itself and leaves
    // the window at whatever height it had.
    readonly property int frameWidth: content.width
    readonly property int frameHeight: Math.ceil(content.implicitHeight)
    width: frameWidth
    height: frameHeight
    minimumWidth: frameWidth
    maximumWidth: frameWidth
    minimumHeight: frameHeight
    maximumHeight: frameHeight
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText

    onClosing: if (updateWindow.state !== "") updateWindow.close()
    Connections {
        target: updateWindow
        function onCloseRequested() { window.hide() }
    }

    UpdateView {
        id: content
        objectName: "updateView"
        viewModel: updateWindow
    }
}
