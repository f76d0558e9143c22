import QtQuick
import QtQuick.Controls

// The tooltip every screen uses. Names, titles and status details from
// invitations, recordings and servers reach tooltips, so the text is never
// read as markup (an <img> in it would be fetched when shown).
ToolTip {
    id: tip
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
