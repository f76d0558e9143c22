import QtQuick
import Kavu

// A symbol from the icon theme at a square size; a tint other than
// transparent draws it in that colour.
Image {
    property string symbol
    property int size: 16
    property color tint: "transparent"
    source: symbol.length === 0 ? "" : tint.a > 0 ? Theme.tintedSymbol(symbol, tint) : Theme.symbol(symbol)
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
}
