import QtQuick
import Kavu

// A symbol from the icon theme at a square size, drawn in `tint`: the
// scheme's text colour unless the screen gives it another. The theme's
// symbolic icons are dark grey, which vanishes on a dark window.
Image {
    property string symbol
    property int size: 16
    property color tint: Theme.primaryText
    source: symbol.length === 0 ? "" : tint.a > 0 ? Theme.tintedSymbol(symbol, tint) : Theme.symbol(symbol)
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
}
