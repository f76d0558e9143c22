import QtQuick
import QtQuick.Controls
import Kavu

// One selectable role chip.
AbstractButton {
    id: chip
    property bool selected: false
    readonly property color accent: Theme.kavuCoral

    leftPadding: 9
    rightPadding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: Text {
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.captionSize
        color: chip.selected ? chip.accent : Theme.primaryText
    }
    background: Rectangle {
        radius: height / 2
        color: chip.selected ? Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, 0.18) : "transparent"
        border.width: 1
        border.color: chip.selected ? chip.accent
                                    : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.35)
    }
}
