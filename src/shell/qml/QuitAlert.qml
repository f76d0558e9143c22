import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// Asked before a quit that would cut a recording or lose a summary in
// progress. The two answers need their own labels, which Qt's MessageDialog
// cannot carry; a modal dialog of Controls can. Its parts sit in one column:
// the style's header and button box measure themselves against the dialog's
// height in a window as tall as its content, a binding loop.
PlainDialog {
    id: alert
    objectName: "quitAlert"
    // True for "Salir de todos modos".
    signal answered(bool quitAnyway)
    modal: true
    padding: 12
    onRejected: answered(false)
    contentItem: ColumnLayout {
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Kavu está grabando o preparando un resumen")
            textFormat: Text.PlainText
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Si sales ahora, se corta la grabación o se pierde el resumen en curso.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 6
            Button {
                objectName: "stay"
                text: qsTranslate("Kavu", "Seguir en Kavu")
                onClicked: alert.reject()
            }
            Button {
                objectName: "quitAnyway"
                text: qsTranslate("Kavu", "Salir de todos modos")
                onClicked: { alert.close(); alert.answered(true) }
            }
        }
    }
}
