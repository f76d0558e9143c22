import QtQuick
import QtQuick.Window
import Kavu

// The window the tray item drops down: frameless, 300 px wide, gone as soon
// as it loses focus.
Window {
    id: tray
    objectName: "trayWindow"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 300
    height: content.implicitHeight
    color: Theme.windowBackground
    onActiveChanged: if (!active && visible) hideLater.start()

    // Focus may settle a moment after showing; only a lasting loss hides it.
    Timer {
        id: hideLater
        interval: 150
        onTriggered: if (!tray.active) tray.hide()
    }

    MenuBarView {
        id: content
        width: parent.width
        viewModel: trayModel
        bannerModel: trayBanner
        // Escape closes it, as it does a menu; an open alert takes Escape
        // itself.
        focus: true
        Keys.onEscapePressed: tray.hide()
    }
}
