import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// Markdown drawn line by line from a MarkdownView view model, which decides
// every rule; this file only lays the rows out and forwards clicks. A row's
// buttons are made only on the rows that show them.
ColumnLayout {
    id: root

    required property var view

    // The page's colours, and local stand-ins for the theme's sizes.
    readonly property color accent: palette.highlight
    readonly property color primaryColor: palette.windowText
    readonly property color secondaryColor: Theme.secondaryText
    readonly property int bodySize: 13
    readonly property int calloutSize: 12
    readonly property int captionSize: 10
    readonly property int title3Size: 15

    spacing: 8

    Repeater {
        model: root.view.rows

        delegate: Rectangle {
            id: line

            required property var modelData
            required property int index
            readonly property string kind: modelData.kind

            objectName: modelData.id
            Layout.fillWidth: true
            Layout.leftMargin: modelData.indented ? 22 : 0
            Layout.topMargin: kind === "heading" ? 10 : (kind === "boldLine" ? 6 : 0)
            implicitHeight: kind === "empty" ? 0 : content.implicitHeight + (modelData.current ? 4 : 0)
            radius: 6
            color: modelData.current ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.15) : "transparent"

            ColumnLayout {
                id: content
                visible: line.kind !== "empty"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    Text {
                        visible: line.kind === "bullet"
                        Layout.alignment: Qt.AlignTop
                        text: "\u2022"
                        textFormat: Text.PlainText
                        font.pixelSize: root.bodySize
                        color: root.secondaryColor
                    }
                    Loader {
                        active: line.kind === "todo" && line.modelData.interactive
                        visible: active
                        Layout.alignment: Qt.AlignTop
                        sourceComponent: Component {
                            ToolButton {
                                objectName: "box"
                                padding: 0
                                contentItem: SymbolGlyph {
                                    name: line.modelData.symbol
                                    font.pixelSize: root.bodySize + 2
                                    color: line.modelData.status === "done" ? "green" : root.secondaryColor
                                }
                                onClicked: root.view.toggleTask(line.index)
                            }
                        }
                    }
                    Loader {
                        active: (line.kind === "todo" && !line.modelData.interactive) || line.kind === "toConfirm"
                        visible: active
                        Layout.alignment: Qt.AlignTop
                        sourceComponent: Component {
                            SymbolGlyph {
                                name: line.modelData.symbol
                                font.pixelSize: root.bodySize + 2
                                color: line.kind === "toConfirm" ? "orange" : root.secondaryColor
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        TextEdit {
                            objectName: "lineText"
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.RichText
                            wrapMode: TextEdit.Wrap
                            text: line.modelData.html
                            font.pixelSize: line.kind === "heading" ? root.title3Size : root.bodySize
                            font.bold: line.kind === "heading"
                            color: line.modelData.struck ? root.secondaryColor : root.primaryColor
                        }
                        // The context line and its link, only on the rows that have one.
                        Loader {
                            active: line.modelData.hasContext
                            visible: active
                            Layout.fillWidth: true
                            sourceComponent: Component {
                                RowLayout {
                                    spacing: 8
                                    Text {
                                        Layout.fillWidth: true
                                        text: line.modelData.contextText
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.pixelSize: root.captionSize
                                        color: root.secondaryColor
                                    }
                                    Text {
                                        objectName: "momentLink"
                                        visible: line.modelData.showMomentLink
                                        text: qsTranslate("Kavu", "Ver en la transcripción")
                                        textFormat: Text.PlainText
                                        font.pixelSize: root.captionSize
                                        // The brand's text shade: the fill is too light for a link.
                                        color: Theme.kavuCoralText
                                        opacity: momentArea.pressed ? 0.6 : 1
                                        MouseArea {
                                            id: momentArea
                                            anchors.fill: parent
                                            cursorShape: Qt.PointingHandCursor
                                            onClicked: root.view.openMoment(line.index)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Loader {
                        active: line.kind === "heading"
                        visible: active
                        sourceComponent: Component {
                            ToolButton {
                                objectName: "copy"
                                padding: 0
                                contentItem: SymbolGlyph {
                                    name: line.modelData.copied ? "checkmark" : "doc.on.doc"
                                    font.pixelSize: root.bodySize
                                    color: line.modelData.copied ? "green" : root.secondaryColor
                                }
                                ToolTip.visible: hovered
                                ToolTip.text: qsTranslate("Kavu", "Copiar esta sección")
                                onClicked: root.view.copySection(line.modelData.title)
                            }
                        }
                    }
                }

                Loader {
                    active: line.kind === "toConfirm"
                    visible: active
                    Layout.leftMargin: 24
                    sourceComponent: Component {
                        RowLayout {
                            spacing: 14
                            ToolButton {
                                objectName: "accept"
                                text: "\u2295 " + qsTranslate("Kavu", "Agregar a Pendientes")
                                font.pixelSize: root.calloutSize
                                ToolTip.visible: hovered
                                ToolTip.text: qsTranslate("Kavu", "Convertirlo en tarea y agregarlo a Pendientes")
                                onClicked: root.view.resolve(line.index, true)
                            }
                            ToolButton {
                                objectName: "discard"
                                text: "\u2715 " + qsTranslate("Kavu", "Descartar")
                                font.pixelSize: root.calloutSize
                                palette.buttonText: root.secondaryColor
                                ToolTip.visible: hovered
                                ToolTip.text: qsTranslate("Kavu", "No es un compromiso: quitarlo")
                                onClicked: root.view.resolve(line.index, false)
                            }
                        }
                    }
                }
            }
        }
    }
}
