import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels

// Puts a project on a meeting or a series: a name typed or one of six
// matching projects, and with a series the choice of every call or this one.
ColumnLayout {
    id: root

    property var model: null
    property string seriesTitle
    property var exclude: []

    // The row's action; the row closes the popover.
    signal add(string name, bool wholeSeries)

    readonly property alias form: vm

    spacing: 10
    implicitWidth: 272

    AddProjectFormModel {
        id: vm
        model: root.model
        seriesTitle: root.seriesTitle
        exclude: root.exclude
        onAddRequested: (name, whole) => root.add(name, whole)
    }

    TextField {
        id: field
        objectName: "projectField"
        Layout.fillWidth: true
        placeholderText: qsTranslate("Kavu", "#proyecto")
        text: vm.draft
        onTextEdited: vm.draft = text
        Keys.onReturnPressed: vm.submit()
        Keys.onEnterPressed: vm.submit()
        Component.onCompleted: forceActiveFocus()
    }
    ColumnLayout {
        objectName: "projectMatches"
        visible: vm.matches.length > 0
        spacing: 4
        Repeater {
            model: vm.matches
            delegate: KavuLinkButton {
                required property string modelData
                objectName: "match-" + modelData
                text: modelData
                font.pixelSize: Theme.calloutSize
                onClicked: vm.choose(modelData)
            }
        }
    }
    CheckBox {
        id: wholeSeries
        objectName: "wholeSeries"
        visible: root.seriesTitle !== ""
        Layout.fillWidth: true
        text: vm.toggleTitle
        // The series' title comes from the calendar: plain text.
        contentItem: Text {
            leftPadding: wholeSeries.indicator && !wholeSeries.mirrored ? wholeSeries.indicator.width + wholeSeries.spacing : 0
            rightPadding: wholeSeries.indicator && wholeSeries.mirrored ? wholeSeries.indicator.width + wholeSeries.spacing : 0
            text: wholeSeries.text
            textFormat: Text.PlainText
            font: wholeSeries.font
            color: wholeSeries.palette.windowText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        checked: vm.wholeSeries
        onToggled: vm.wholeSeries = checked
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        DefaultButton {
            objectName: "addProject"
            text: qsTranslate("Kavu", "Agregar")
            enabled: vm.canAdd
            onClicked: vm.submit()
        }
    }
}
