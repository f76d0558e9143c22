import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The settings window's content: the tab bar over the chosen tab's form, at
// that tab's size. The window follows the implicit size.
Pane {
    id: view
    property QtObject settings
    property QtObject permissionsSection: null
    readonly property QtObject appModel: settings ? settings.model : null
    readonly property QtObject account: settings ? settings.account : null
    readonly property alias page: page

    padding: 0
    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.text: Theme.primaryText
    palette.base: Theme.dark ? "#1e1e1e" : "#ffffff"
    palette.alternateBase: Theme.dark ? "#2a2a2a" : "#f4f4f4"
    palette.button: Theme.dark ? "#3a3a3a" : "#efefef"
    palette.buttonText: Theme.primaryText
    palette.placeholderText: Theme.tertiaryText
    palette.accent: Theme.kavuCoral
    palette.highlight: Theme.kavuCoral
    // Qt's list delegates draw a selected row as a pale tint of the highlight,
    // so its text must be the normal text colour, not white.
    palette.highlightedText: Theme.primaryText
    background: Rectangle { color: Theme.windowBackground }
    implicitWidth: settings ? settings.frame.width : 560
    implicitHeight: bar.implicitHeight + (unsaved.visible ? unsaved.implicitHeight + unsaved.Layout.topMargin : 0)
                    + (settings ? settings.frame.height : 560)

    function appear() {
        settings.appear()
        if (permissionsSection)
            permissionsSection.refresh()
    }
    function disappear() {
        settings.disappear()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: {
                const tabs = view.settings.tabs
                for (let i = 0; i < tabs.length; ++i)
                    if (tabs[i].id === view.settings.tab)
                        return i
                return 0
            }
            Repeater {
                model: view.settings.tabs
                TabButton {
                    objectName: "tab_" + modelData.id
                    text: modelData.label
                    icon.source: Theme.symbol(modelData.symbol)
                    icon.color: palette.buttonText
                    icon.width: 16
                    icon.height: 16
                    display: AbstractButton.TextUnderIcon
                    // Room above the icon: the style's own padding puts it
                    // against the bar's top edge.
                    topPadding: 6
                    bottomPadding: 4
                    onClicked: view.settings.tab = modelData.id
                }
            }
        }

        Caption {
            id: unsaved
            objectName: "unsavedNotice"
            visible: text !== ""
            text: view.settings.unsavedNotice
            color: Theme.warningText
            Layout.topMargin: 12
            Layout.leftMargin: 20
            Layout.rightMargin: 20
        }

        ScrollView {
            id: scroller
            objectName: "tabScroller"
            Layout.preferredWidth: view.settings.frame.width
            Layout.preferredHeight: view.settings.frame.height
            // Shorter where the window had to fit a small screen.
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.alignment: Qt.AlignHCenter
            contentWidth: availableWidth
            // The page's margins count, so the last section scrolls fully
            // into view.
            contentHeight: page.y + page.height + 16
            clip: true

            Loader {
                id: page
                objectName: "tabPage"
                x: 20
                y: 16
                width: scroller.availableWidth - 40
                sourceComponent: {
                    switch (view.settings.tab) {
                    case "account": return accountTab
                    case "recording": return recordingTab
                    case "summaries": return summariesTab
                    case "advanced": return advancedTab
                    }
                    return generalTab
                }
            }
        }
    }

    Component { id: generalTab; GeneralTab { settings: view.settings } }
    Component {
        id: accountTab
        AccountSection { appModel: view.appModel; account: view.account }
    }
    Component {
        id: recordingTab
        RecordingTab { settings: view.settings; permissionsSection: view.permissionsSection }
    }
    Component { id: summariesTab; SummariesTab { settings: view.settings } }
    Component { id: advancedTab; AdvancedTab { settings: view.settings } }
}
