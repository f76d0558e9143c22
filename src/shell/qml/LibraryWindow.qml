import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The library window's frame: title, sizes, the File menu with the record
// and import commands and the application's quit, the update pill and the
// full permissions banner. The library itself fills the content area.
ApplicationWindow {
    id: library
    title: "Kavu"
    width: 980
    height: 640
    minimumWidth: 760
    minimumHeight: 480
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral

    // The pending request and import are taken once, when the window shows
    // and whenever they are posted.
    property var lastShowRequest: ({})
    function takeRequests() {
        const request = libraryRouting.takeShow()
        if (Object.keys(request).length > 0)
            lastShowRequest = request
        libraryRouting.takeImport()
    }
    onVisibleChanged: if (visible) takeRequests()
    Connections {
        target: libraryRouting
        function onShowRequest() { if (library.visible) library.takeRequests() }
        function onImportRequest() { if (library.visible) library.takeRequests() }
    }

    menuBar: MenuBar {
        Menu {
            title: qsTranslate("Kavu", "Archivo")
            Action {
                objectName: "recordCommand"
                text: commands.recordTitle
                enabled: commands.recordEnabled
                shortcut: "Shift+Ctrl+R"
                onTriggered: commands.toggleRecording()
            }
            MenuSeparator {}
            Action {
                objectName: "importCommand"
                text: qsTranslate("Kavu", "Importar audio…")
                shortcut: "Ctrl+O"
                onTriggered: commands.importAudio()
            }
            MenuSeparator {}
            Action {
                objectName: "quitCommand"
                text: qsTranslate("Kavu", "Salir de Kavu")
                shortcut: "Ctrl+Q"
                onTriggered: shell.requestQuit()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The sidebar's top bar: the update pill at the trailing edge.
        RowLayout {
            visible: updates.availableVersion.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: pill
                objectName: "updatePill"
                padding: 0
                contentItem: Label {
                    leftPadding: 8; rightPadding: 8; topPadding: 4; bottomPadding: 4
                    text: qsTranslate("Kavu", "Actualizar a %1").arg(updates.availableVersion)
                    font.pointSize: 9
                    font.weight: Font.DemiBold
                    color: Theme.kavuCoral
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(Theme.kavuCoral, 0.15)
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Hay una versión nueva de Kavu. Clic para ver qué cambió e instalarla.")
                onClicked: updates.checkForUpdates()
            }
        }

        PermissionsBanner {
            Layout.fillWidth: true
            viewModel: libraryBanner
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16
                KavuMark {
                    Layout.alignment: Qt.AlignHCenter
                    markHeight: 40
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Kavu"
                    font: Theme.title(24)
                }
            }
        }
    }
}
