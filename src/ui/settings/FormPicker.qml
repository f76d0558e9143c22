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

    // The label wraps before the choice is squeezed.
    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.minimumWidth: Math.min(implicitWidth, 120)
        text: picker.label
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.primaryText
    }
    ComboBox {
        id: combo
        objectName: picker.objectName + "Combo"
        // As wide as its longest option where the row has room; a narrower
        // row wraps the text over more lines instead of cutting it.
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: Math.min(implicitWidth, 220)
        model: picker.options
        textRole: "text"
        valueRole: "value"
        displayText: currentIndex < 0 ? "" : currentText
        FontMetrics {
            id: metrics
            font: combo.font
        }
        // As wide as the longest option on one line, where there is room.
        implicitWidth: {
            let widest = 0
            for (const option of picker.options)
                widest = Math.max(widest, metrics.advanceWidth(option.text))
            return Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            Math.ceil(widest) + contentItem.leftPadding + contentItem.rightPadding + leftPadding + rightPadding)
        }
        contentItem: Text {
            objectName: picker.objectName + "Text"

            leftPadding: 6
            rightPadding: combo.indicator ? combo.indicator.width + combo.spacing : 6
            topPadding: 4
            bottomPadding: 4
            text: combo.displayText
            textFormat: Text.PlainText
            font: combo.font
            color: combo.palette.buttonText
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
        // Options can be calendar or device names: plain text.
        delegate: ItemDelegate {
            required property var model
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: combo.highlightedIndex === index
            contentItem: Text {
                text: model[combo.textRole]
                textFormat: Text.PlainText
                font: combo.font
                color: highlighted ? combo.palette.highlightedText : combo.palette.text
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
        }
        currentIndex: count > 0 ? indexOfValue(picker.value) : -1
        onActivated: index => {
            picker.picked(valueAt(index))
            currentIndex = Qt.binding(() => count > 0 ? indexOfValue(picker.value) : -1)
        }
    }
}
