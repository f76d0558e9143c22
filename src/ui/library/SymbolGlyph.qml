import QtQuick
import Kavu

// A symbol from the shared symbol table, sized by `font.pixelSize` and drawn
// in `color`, so it sits in a row of text like a glyph.
Item {
    id: glyph
    property string name
    property font font
    property color color: Theme.primaryText
    // Kept for the rows that centre it; the symbol fills the item.
    property int horizontalAlignment: Text.AlignLeft

    readonly property int size: font.pixelSize > 0 ? font.pixelSize : Math.round(font.pointSize * 4 / 3)
    implicitWidth: size
    implicitHeight: size

    SymbolImage {
        anchors.centerIn: parent
        symbol: glyph.name
        size: glyph.size
        tint: glyph.enabled ? glyph.color : Qt.alpha(glyph.color, 0.4)
    }
}
