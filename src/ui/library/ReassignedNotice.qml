import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The notice that the minutes predate a correction of who said some lines,
// with the button that writes them again. Whether it shows is the caller's
// rule (MeetingPageRules::showsReassignedNotice).
Rectangle {
    id: root

    signal updateRequested()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 20
    radius: 8
    color: Qt.alpha(Theme.orange, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        SymbolImage {
            Layout.alignment: Qt.AlignVCenter
            symbol: "person.2.badge.gearshape"
            tint: Theme.warningText
            size: 16
        }
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: qsTranslate("Kavu", "Corregiste quién dijo algunas líneas. El resumen todavía no lo refleja.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.calloutSize
            color: Theme.primaryText
        }
        DefaultButton {
            objectName: "updateSummary"
            Layout.alignment: Qt.AlignVCenter
            text: qsTranslate("Kavu", "Actualizar el resumen")
            onClicked: root.updateRequested()
        }
    }
}
