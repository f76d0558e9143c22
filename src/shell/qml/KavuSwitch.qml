import QtQuick
import QtQuick.Controls
import Kavu

// An on/off switch in the brand's look: a pill whose whole track is the
// brand colour when on and grey when off, with a round knob at the end that
// says the state. The stock indicator fills the track only up to a wide
// handle, which reads as half on.
Switch {
    id: control
    // The track's fill when on.
    property color fill: Theme.kavuCoral

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 34
        implicitHeight: 20
        x: control.text.length > 0 ? control.leftPadding : (control.width - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? (control.down ? Qt.darker(control.fill, 1.1) : control.fill)
                               : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b,
                                         Theme.dark ? 0.45 : 0.3)
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.darker(control.fill, 1.5)
        opacity: control.enabled ? 1 : 0.45

        Rectangle {
            objectName: "switchKnob"
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.15)
            Behavior on x {
                enabled: !control.down
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }
        }
    }
}
