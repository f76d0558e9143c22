import QtQuick
import QtQuick.Controls
import Kavu

// The view's default action: filled with the brand colour's button shade,
// its label and icon in white, darker while pressed and faded when disabled.
Button {
    id: control
    // The fill; the brand's unless the action asks for another (a red stop).
    // Either is a theme shade that white text reads on.
    property color fill: Theme.kavuCoralFill
    highlighted: true
    font.weight: Font.DemiBold
    icon.color: "white"
    palette.buttonText: "white"
    palette.brightText: "white"
    leftPadding: 12
    rightPadding: 12

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 26
        radius: 6
        color: control.down ? Qt.darker(control.fill, 1.15)
             : control.hovered ? Qt.lighter(control.fill, 1.06) : control.fill
        opacity: control.enabled ? 1 : 0.45
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.darker(control.fill, 1.5)
    }
}
