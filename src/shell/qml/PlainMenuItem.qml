import QtQuick
import QtQuick.Controls

// A menu entry whose text may be a name or a heading from a meeting: drawn
// as plain text.
MenuItem {
    id: item
    contentItem: Text {
        readonly property real indicatorPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        leftPadding: item.mirrored ? 0 : indicatorPadding
        rightPadding: item.mirrored ? indicatorPadding : 0
        text: item.text
        textFormat: Text.PlainText
        font: item.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: item.down || item.highlighted ? item.palette.highlightedText : item.palette.text
    }
}
