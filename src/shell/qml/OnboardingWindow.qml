import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The onboarding window's frame: its title and place; its steps fill it.
ApplicationWindow {
    title: qsTranslate("Kavu", "Bienvenida a Kavu")
    width: 560
    height: 520
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    x: Screen.width > 0 ? (Screen.width - width) / 2 : 0
    y: Screen.height > 0 ? (Screen.height - height) / 2 : 0
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        KavuMark { Layout.alignment: Qt.AlignHCenter; markHeight: 48; showsNotes: true }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTranslate("Kavu", "Bienvenida a Kavu")
            font: Theme.title(30)
        }
    }
}
