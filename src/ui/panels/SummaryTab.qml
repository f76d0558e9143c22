import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Panels
import "qrc:/kavu/library"

// The meeting page's summary tab over a SummaryTabViewModel: the minutes
// with their rating, guide and notice; or the live preview; or the empty
// state; and under each the user's own to-dos and notes.
ColumnLayout {
    id: root

    property var model               // the AppModel
    property string meetingID
    property bool showFind: false    // the page's find bar is open
    property string findQuery        // the find bar's text
    property string currentID        // the find bar's current match ("summary-line-N")
    property bool canOpenTasks: false // the page can open the to-do list

    // "Ver en la transcripción": the page sets its jump target to this second.
    signal showMoment(real seconds)
    // "Ver toda la transcripción en vivo": the page selects its transcript tab.
    signal showTranscript()
    // "Ver Pendientes" of the summary guide.
    signal openTasks()

    spacing: 0

    SummaryTabViewModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
        showFind: root.showFind
        findQuery: root.findQuery
        currentID: root.currentID
        canOpenTasks: root.canOpenTasks
        onMomentRequested: seconds => root.showMoment(seconds)
        onTranscriptRequested: root.showTranscript()
        onOpenTasksRequested: root.openTasks()
    }

    // The minutes.
    ColumnLayout {
        objectName: "minutesState"
        visible: vm.state === "minutes"
        Layout.fillWidth: true
        spacing: 8

        Loader {
            Layout.fillWidth: true
            active: vm.feedback !== null
            sourceComponent: Component {
                SummaryFeedbackView { view: vm.feedback }
            }
        }
        Tip {
            objectName: "summaryGuide"
            readonly property var card: vm.tips.summaryGuide
            visible: card.icon !== undefined
            Layout.fillWidth: true
            icon: card.icon || ""
            text: card.text || ""
            primary: card.primary || ""
            dismissTitle: card.dismissTitle || ""
            onAction: vm.tips.acceptSummaryGuide()
            onDismiss: vm.tips.dismissSummaryGuide()
        }
        ReassignedNotice {
            objectName: "reassignedNotice"
            visible: vm.showsReassignedNotice
            Layout.fillWidth: true
            onUpdateRequested: vm.updateSummary()
        }
        Loader {
            Layout.fillWidth: true
            active: vm.markdown !== null
            sourceComponent: Component {
                MarkdownView { view: vm.markdown }
            }
        }
    }

    // The live preview.
    ColumnLayout {
        objectName: "liveState"
        visible: vm.state === "live"
        Layout.fillWidth: true
        spacing: 12

        Text {
            objectName: "liveIntro"
            visible: text.length > 0
            Layout.fillWidth: true
            text: vm.liveIntro
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
        }
        LiveTranscriptView {
            Layout.fillWidth: true
            model: vm.state === "live" ? root.model : null
            meetingID: root.meetingID
            latest: 6
        }
        KavuLinkButton {
            objectName: "allLiveButton"
            visible: vm.allLiveButton.length > 0
            text: vm.allLiveButton
            font.pixelSize: Theme.bodySize
            onClicked: vm.showAllLive()
        }
    }

    // No minutes yet, or none to come.
    ColumnLayout {
        objectName: "emptyState"
        visible: vm.state === "empty"
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 12
        spacing: 8

        SymbolImage {
            objectName: "emptySymbol"
            Layout.alignment: Qt.AlignHCenter
            symbol: vm.emptySymbol
            size: 36
            tint: Theme.secondaryText
        }
        Text {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.emptyTitle
            textFormat: Text.PlainText
            font.pixelSize: Theme.title2Size
            font.bold: true
            color: Theme.primaryText
        }
        Text {
            objectName: "emptyDescription"
            visible: vm.emptyDescription.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.emptyDescription
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryText
        }
        Button {
            objectName: "writeSummary"
            visible: vm.writeButton.length > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: vm.writeButton
            onClicked: vm.writeSummary()
        }
    }

    // The user's own to-dos and notes, under every state.
    Loader {
        Layout.fillWidth: true
        active: vm.addedTasks !== null && vm.notes !== null
        sourceComponent: Component {
            MeetingExtrasView {
                tasks: vm.addedTasks
                notes: vm.notes
            }
        }
    }
}
