import QtQuick
import QtQuick.Window

Window {
    id: root
    property string greeting: label.text + "!"
    width: 320
    height: 120
    visible: true
    title: "Kavu"

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: "Hola"
        textFormat: Text.PlainText
    }
}
