import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// One line that takes the user back to the page this one was opened from.
// The title is a page's name and is shown as it is, never translated; the
// caller's onClicked goes back.
KavuLinkButton {
    id: link
    required property string title

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.maximumWidth: parent ? parent.width : implicitWidth
    contentItem: RowLayout {
        id: row
        spacing: 4
        SymbolImage {
            symbol: "chevron.left"
            size: 12
            tint: link.textColor
        }
        Text {
            objectName: "backLinkTitle"
            Layout.fillWidth: true
            text: link.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: link.textColor
            font: link.font
        }
    }
    PlainToolTip {
        objectName: "backLinkTip"
        visible: parent.hovered
        delay: 600
        text: qsTranslate("Kavu", "Volver a %1").arg(link.title)
    }
}
