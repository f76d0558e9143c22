import QtQuick
import QtQuick.Layouts
import Kavu

// One line of a feature list: symbol, title and a sentence under it.
RowLayout {
    id: feature
    property string icon
    property string title
    property string detail

    spacing: 14
    Layout.fillWidth: true

    Item {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 30
        Layout.preferredHeight: 22
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: feature.icon
            size: 20
            tint: Theme.kavuCoral
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: feature.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.headlineSize
            font.bold: true
            color: Theme.primaryText
        }
        Text {
            Layout.fillWidth: true
            text: feature.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
        }
    }
}
