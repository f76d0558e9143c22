import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// A labelled choice of options [{text, value}]. It shows the option whose
// value is `value` (none when no option has it) and reports a pick through
// `picked`; the stored value decides what it shows next.
RowLayout {
    id: picker
    property string label
    property var options: []
    property var value
    signal picked(var value)

    Layout.fillWidth: true
    spacing: 8

    Label {
        textFormat: Text.PlainText
        text: picker.label
        font.pixelSize: Theme.bodySize
        color: Theme.primaryText
    }
    Item { Layout.fillWidth: true }
    ComboBox {
        id: combo
        objectName: picker.objectName + "Combo"
        Layout.preferredWidth: Math.min(implicitWidth, 300)
        // As wide as its longest option, so no choice shows cut short.
        implicitContentWidthPolicy: ComboBox.WidestText
        model: picker.options
        textRole: "text"
        valueRole: "value"
        displayText: currentIndex < 0 ? "" : currentText
        currentIndex: count > 0 ? indexOfValue(picker.value) : -1
        // Options can be calendar or device names: plain text.
        delegate: PlainMenuItem {
            required property var model
            required property int index
            width: ListView.view.width
            text: model[combo.textRole]
            font.weight: combo.currentIndex === index ? Font.DemiBold : Font.Normal
            highlighted: combo.highlightedIndex === index
            hoverEnabled: combo.hoverEnabled
        }
        onActivated: index => {
            picker.picked(valueAt(index))
            currentIndex = Qt.binding(() => count > 0 ? indexOfValue(picker.value) : -1)
        }
    }
}
