import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The heading of a day in the week list, with its count and a rule below.
Item {
    id: header
    property string title
    property int count: -1
    property bool isToday: false
    implicitHeight: row.implicitHeight + 24
    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 20
        spacing: 6
        Label {
            Layout.fillWidth: true
            text: header.title
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.DemiBold
            color: header.isToday ? Theme.kavuCoralText : Theme.primaryText
        }
        Label {
            textFormat: Text.PlainText
            visible: header.count >= 0
            text: header.count
            font.pointSize: 8
            font.weight: Font.DemiBold
            color: Theme.secondaryText
            leftPadding: 6; rightPadding: 6; topPadding: 1; bottomPadding: 1
            background: Rectangle {
                radius: height / 2
                color: Qt.alpha(Theme.secondaryText, 0.15)
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.alpha(Theme.secondaryText, 0.25)
    }
}
