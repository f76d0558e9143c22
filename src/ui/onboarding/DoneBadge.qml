import QtQuick
import QtQuick.Layouts
import Kavu

// The "Listo" mark of a granted permission.
RowLayout {
    objectName: "doneBadge"
    spacing: 4
    SystemColors { id: colors }
    SymbolImage {
        symbol: "checkmark.circle.fill"
        size: 14
        tint: colors.green
    }
    Text {
        text: qsTranslate("Kavu", "Listo")
        textFormat: Text.PlainText
        font.pixelSize: Theme.calloutSize
        color: colors.green
    }
}
