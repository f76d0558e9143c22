import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu

// The library window's frame: title, sizes, the File menu with the record
// and import commands, the settings and the application's quit. The library view fills
// the content area.
ApplicationWindow {
    id: library
    title: "Kavu"
    width: 980
    height: 640
    minimumWidth: 760
    minimumHeight: 480
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText

    // The view takes pending requests each time the window comes on screen,
    // and those posted while it is open.
    onVisibleChanged: if (visible && content.item) content.item.viewModel.appear()
    // Without a tray host closing the library is quitting Kavu.
    onClosing: (close) => { close.accepted = libraryQuit.mayClose() }
    Connections {
        target: libraryRouting
        function onShowRequest() {
            if (content.item)
                content.item.viewModel.showPendingRequest()
        }
        function onImportRequest() {
            if (content.item)
                content.item.viewModel.takePendingImport()
        }
    }

    menuBar: MenuBar {
        // A title looks chosen only while its menu is open. The bar keeps a
        // title current after its menu closes (under the pointer, or for the
        // keyboard after a click closed it); drawn like the open one, it
        // read as a menu that did not open, so it gets a light tint instead.
        delegate: MenuBarItem {
            id: menuTitle
            objectName: "menuTitle"
            readonly property bool menuOpen: menu !== null && menu.visible
            contentItem: Label {
                text: menuTitle.text
                textFormat: Text.PlainText
                font: menuTitle.font
                color: menuTitle.menuOpen ? menuTitle.palette.highlightedText : menuTitle.palette.windowText
            }
            background: Rectangle {
                implicitWidth: 20
                implicitHeight: 20
                color: menuTitle.menuOpen ? menuTitle.palette.highlight
                     : menuTitle.highlighted ? Qt.alpha(Theme.secondaryText, 0.14) : "transparent"
            }
        }
        Menu {
            id: fileMenu
            objectName: "fileMenu"
            title: qsTranslate("Kavu", "Archivo")
            // As wide as its widest entry, so a title never runs into its
            // shortcut.
            width: {
                let widest = 0
                for (let i = 0; i < count; ++i) {
                    const item = itemAt(i)
                    if (item)
                        widest = Math.max(widest, item.implicitWidth)
                }
                return Math.max(200, widest + leftPadding + rightPadding)
            }
            // Each command shows its shortcut at the right, as desktop menus do.
            delegate: MenuEntry {
                id: menuItem
                contentItem: RowLayout {
                    spacing: 24
                    opacity: menuItem.enabled ? 1 : 0.4
                    Label {
                        Layout.fillWidth: true
                        text: menuItem.text
                        color: menuItem.highlighted ? menuItem.palette.highlightedText : menuItem.palette.windowText
                    }
                    Label {
                        // Named as the toolbar's tips name it.
                        text: menuItem.action && menuItem.action.shortcut
                              ? String(menuItem.action.shortcut).replace("Shift", qsTranslate("Kavu", "Mayús")) : ""
                        color: menuItem.highlighted ? menuItem.palette.highlightedText : menuItem.palette.windowText
                        opacity: 0.6
                    }
                }
            }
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
            // The desktop has no application menu to carry the settings:
            // without a tray they would be out of reach.
            Action {
                objectName: "settingsCommand"
                text: qsTranslate("Kavu", "Ajustes…")
                shortcut: "Ctrl+,"
                onTriggered: shell.openWindow("settings")
            }
            Action {
                objectName: "quitCommand"
                text: qsTranslate("Kavu", "Salir de Kavu")
                shortcut: "Ctrl+Q"
                onTriggered: libraryQuit.quit()
            }
        }
    }

    // The library itself, from the screens' layer; the brand mark stands in
    // where no screens were linked in.
    Loader {
        id: content
        anchors.fill: parent
        Component.onCompleted: {
            if (shell.libraryContent.length > 0)
                setSource(shell.libraryContent, {
                    "appModel": appModel,
                    "bannerModel": libraryBanner,
                    "updates": updates,
                    "account": account
                })
            else
                sourceComponent = brandOnly
        }
    }

    Component {
        id: brandOnly
        ColumnLayout {
            spacing: 0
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

    QuitAlert {
        id: quitAlert
        anchors.centerIn: Overlay.overlay
        width: 380
        onAnswered: (quitAnyway) => libraryQuit.answerAlert(quitAnyway)
    }
    Connections {
        target: libraryQuit
        function onAlertRequested() {
            library.raise()
            library.requestActivate()
            quitAlert.open()
        }
    }
}
