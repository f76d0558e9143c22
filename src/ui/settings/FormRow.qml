import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// A labelled row: the title at the leading side, its value at the trailing.
RowLayout {
    id: row
    property string label
    default property alias value: trailing.data

    Layout.fillWidth: true
    spacing: 8

    Label {
        textFormat: Text.PlainText
        text: row.label
        font.pixelSize: Theme.bodySize
        color: Theme.primaryText
    }
    Item { Layout.fillWidth: true }
    RowLayout {
        id: trailing
        spacing: 8
    }
}
