import QtQuick
import Kavu

// A symbol from the icon theme at a square size.
Image {
    property string symbol
    property int size: 16
    source: symbol.length > 0 ? Theme.symbol(symbol) : ""
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
}
