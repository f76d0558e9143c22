import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// One meeting in the sidebar: title, day and time with the duration, the
// recap of finished minutes and the state badge.
ColumnLayout {
    id: row
    property var meeting: ({})
    spacing: 3
    Label {
        Layout.fillWidth: true
        text: row.meeting.title || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pointSize: row.meeting.isToday ? 10.5 : 10
        font.weight: row.meeting.isToday ? Font.DemiBold : Font.Normal
        color: row.meeting.isToday ? Theme.primaryText : Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        text: row.meeting.detail || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 8.5
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 1
        visible: (row.meeting.recap || "").length > 0
        text: row.meeting.recap || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pointSize: 8.5
        color: Theme.secondaryText
    }
    StatusBadge {
        text: row.meeting.badgeText || ""
        symbol: row.meeting.badgeSymbol || ""
        colourName: row.meeting.badgeColour || ""
    }
}
