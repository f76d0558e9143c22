import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// An explanation under a control: small, secondary, wrapping.
Label {
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.pixelSize: Theme.captionSize
    color: Theme.secondaryText
}
