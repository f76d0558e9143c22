import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// A switch row. It shows `on` and reports a flip through `flipped`; what
// is stored decides what it shows next.
RowLayout {
    id: toggle
    property string text
    property bool on: false
    signal flipped(bool value)

    Layout.fillWidth: true
    spacing: 8

    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: toggle.text
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.primaryText
    }
    KavuSwitch {
        id: control
        objectName: toggle.objectName + "Switch"
        checked: toggle.on
        onToggled: {
            toggle.flipped(checked)
            checked = Qt.binding(() => toggle.on)
        }
    }
}
