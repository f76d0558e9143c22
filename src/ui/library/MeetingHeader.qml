import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Library

// The top of a meeting's page: the title with its rename field, the details
// line, the calendar-event row, the project chips and the participants.
ColumnLayout {
    id: root

    required property var page
    property var model: null
    // The page was given a way to open a series or a project.
    property bool canOpenSeries: true
    property bool canOpenProject: true

    signal openSeries(string key)
    signal openProject(string key)

    readonly property color secondaryColor: Theme.secondaryText

    spacing: 6

    TextMetrics {
        id: titleMetrics
        font: Theme.title(24)
        text: root.page.shownTitle
    }
    RowLayout {
        objectName: "titleRow"
        visible: !root.page.isEditingTitle
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "title"
            // Wraps in the room the page has; never wider than its text, so
            // the rename button stays beside it.
            Layout.fillWidth: true
            // The one-line width, measured apart: a wrapped text's own
            // implicit width follows its wrapping and would shrink it further.
            Layout.maximumWidth: Math.ceil(titleMetrics.advanceWidth) + 1
            text: root.page.shownTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.title(24)
            color: Theme.primaryText
        }
        ToolButton {
            id: renameButton
            objectName: "renameButton"
            flat: true
            Accessible.name: qsTranslate("Kavu", "Cambiar el nombre de la llamada")
            contentItem: Text {
                text: "\u270e"
                font.pixelSize: 16
                color: root.secondaryColor
                horizontalAlignment: Text.AlignHCenter
            }
            ToolTip.visible: hovered
            ToolTip.text: qsTranslate("Kavu", "Cambiar el nombre de la llamada")
            onClicked: root.page.beginEditingTitle()
        }
        Item { Layout.fillWidth: true }
    }
    TextField {
        id: titleField
        objectName: "titleField"
        visible: root.page.isEditingTitle
        Layout.fillWidth: true
        text: root.page.titleDraft
        placeholderText: qsTranslate("Kavu", "Nombre de la llamada")
        font: Theme.title(24)
        onTextEdited: root.page.titleDraft = text
        onVisibleChanged: if (visible) forceActiveFocus()
        // Select everything once the field holds the focus.
        onActiveFocusChanged: if (activeFocus) Qt.callLater(selectAll)
        Keys.onReturnPressed: root.page.commitTitle()
        Keys.onEnterPressed: root.page.commitTitle()
        Keys.onEscapePressed: root.page.cancelTitle()
    }

    RowLayout {
        objectName: "details"
        Layout.fillWidth: true
        spacing: 6
        Text {
            objectName: "appName"
            text: root.page.appName
            textFormat: Text.PlainText
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
        }
        Text {
            visible: duration.visible
            text: "·"
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
        }
        Text {
            id: duration
            objectName: "duration"
            visible: text !== ""
            text: root.page.durationText
            textFormat: Text.PlainText
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
        }
        Text {
            visible: seriesLink.visible
            text: "·"
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
        }
        KavuLinkButton {
            id: seriesLink
            objectName: "seriesLink"
            visible: root.canOpenSeries && root.page.seriesKey !== ""
            text: root.page.seriesLinkTitle
            font.pixelSize: Theme.calloutSize
            ToolTip.visible: hovered
            ToolTip.text: qsTranslate("Kavu", "Ver la historia de esta serie y preguntarle")
            onClicked: root.openSeries(root.page.seriesKey)
        }
        Text {
            visible: cost.visible
            text: "·"
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
        }
        Text {
            id: cost
            objectName: "cost"
            visible: text !== ""
            text: root.page.costText
            textFormat: Text.PlainText
            font.pixelSize: Theme.calloutSize
            color: root.secondaryColor
            HoverHandler { id: costHover }
            PlainToolTip {
                visible: costHover.hovered
                text: root.page.costTooltip
            }
        }
        Item { Layout.fillWidth: true }
    }

    Loader {
        id: eventRow
        objectName: "eventRow"
        Layout.fillWidth: true
        active: root.model !== null && root.page.showsEventRow
        visible: active
        source: "qrc:/kavu/panels/MeetingEventRow.qml"
        onLoaded: item.model = root.model
        Binding { target: eventRow.item; property: "meetingID"; value: root.page.meetingID; when: eventRow.status === Loader.Ready }
    }

    Loader {
        id: projectsRow
        objectName: "projectsRow"
        Layout.fillWidth: true
        active: root.canOpenProject && root.model !== null && root.page.hasMeeting
        visible: active
        source: "qrc:/kavu/panels/MeetingProjectsRow.qml"
        onLoaded: item.model = root.model
        Binding { target: projectsRow.item; property: "meetingID"; value: root.page.meetingID; when: projectsRow.status === Loader.Ready }
        Connections {
            target: projectsRow.item
            ignoreUnknownSignals: true
            function onOpenProject(key) { root.openProject(key) }
        }
    }

    ParticipantsRow {
        objectName: "participants"
        Layout.fillWidth: true
        Layout.topMargin: 4
        page: root.page
        visible: root.page.participants.shown
    }
}
