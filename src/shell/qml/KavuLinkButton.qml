import QtQuick
import QtQuick.Templates as T
import Kavu

// A button that looks like a link: the brand's text shade (the fill colour
// is too light for text), dimmed while pressed, faint when disabled, the
// pointing hand while enabled.
T.AbstractButton {
    id: control
    readonly property color textColor: enabled ? Theme.kavuCoralText : Theme.tertiaryText

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    opacity: pressed ? 0.6 : 1
    padding: 0

    contentItem: Text {
        id: label
        text: control.text
        font: control.font
        color: control.textColor
        textFormat: Text.PlainText
    }

    HoverHandler {
        objectName: "linkPointer"
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
