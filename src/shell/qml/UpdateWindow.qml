import QtQuick
import QtQuick.Controls
import Kavu

// The window of a user-initiated update check. Closing it counts as
// "Más tarde".
ApplicationWindow {
    id: window
    title: qsTranslate("Kavu", "Actualizar Kavu")
    width: content.width
    height: content.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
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
        viewModel: updateWindow
    }
}
