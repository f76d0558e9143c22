import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The missing permissions, one row each; nothing at all when none is missing.
ColumnLayout {
    id: banner
    required property var viewModel
    spacing: 0
    visible: !viewModel.isEmpty

    Repeater {
        model: banner.viewModel.rows
        delegate: Rectangle {
            id: row
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: banner.viewModel.compact ? compactLoader.implicitHeight + 4 : fullLoader.implicitHeight + 24
            color: banner.viewModel.compact ? "transparent"
                 : Qt.alpha(modelData.important ? Theme.orange : Theme.secondaryText, modelData.important ? 0.10 : 0.08)

            // Only the layout of this banner's mode is made.
            Loader {
                id: compactLoader
                active: banner.viewModel.compact
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 2 }
                sourceComponent: Component {
                    ColumnLayout {
                        spacing: 6
                        RowLayout {
                            spacing: 4
                            SymbolImage { symbol: row.modelData.symbol; size: 12; tint: Theme.warningText }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                font.pointSize: 9
                                font.weight: Font.DemiBold
                                color: Theme.warningText
                                wrapMode: Text.Wrap
                            }
                        }
                        RowLayout {
                            spacing: 6
                            Repeater {
                                model: row.modelData.buttons
                                Button {
                                    required property var modelData
                                    text: modelData.label
                                    enabled: modelData.enabled
                                    highlighted: modelData.prominent
                                    font.pointSize: 9
                                    onClicked: banner.viewModel.press(modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            Loader {
                id: fullLoader
                active: !banner.viewModel.compact
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                sourceComponent: Component {
                    RowLayout {
                        spacing: 12
                        Item {
                            implicitWidth: 30
                            implicitHeight: 22
                            SymbolImage {
                                anchors.centerIn: parent
                                symbol: row.modelData.symbol
                                size: 22
                                tint: row.modelData.important ? Theme.warningText : Theme.secondaryText
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.detail
                                textFormat: Text.PlainText
                                font.pointSize: 9
                                color: Theme.secondaryText
                                wrapMode: Text.Wrap
                            }
                        }
                        Repeater {
                            model: row.modelData.buttons
                            Button {
                                required property var modelData
                                text: modelData.label
                                enabled: modelData.enabled
                                highlighted: modelData.prominent
                                flat: modelData.id === "calendarDismiss"
                                onClicked: banner.viewModel.press(modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
