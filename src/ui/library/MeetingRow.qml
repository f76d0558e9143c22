import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// One meeting in the sidebar: title, day and time with the duration, the
// recap of finished minutes and the state badge.
ColumnLayout {
    id: row
    property var data: ({})
    spacing: 3
    Label {
        Layout.fillWidth: true
        text: row.data.title || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pointSize: row.data.isToday ? 10.5 : 10
        font.weight: row.data.isToday ? Font.DemiBold : Font.Normal
        color: row.data.isToday ? Theme.primaryText : Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        text: row.data.detail || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 8.5
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 1
        visible: (row.data.recap || "").length > 0
        text: row.data.recap || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pointSize: 8.5
        color: Theme.secondaryText
    }
    StatusBadge {
        text: row.data.badgeText || ""
        symbol: row.data.badgeSymbol || ""
        colourName: row.data.badgeColour || ""
    }
}
