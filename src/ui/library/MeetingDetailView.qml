import QtQuick
import QtQuick.Controls

// Stand-in page until the meeting page lands.
Item {
    property var model
    property string meetingID
    property var library
    property var initialMoment
    Label { anchors.centerIn: parent; text: meetingID }
}
