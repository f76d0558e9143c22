import QtQuick
import QtQuick.Layouts
import Kavu.Library

// The three questions of the meeting page's header, in order: the voice
// tip, the continuation and the series suggestion. Each card shows only
// while its view model says so, with 4 points above it.
ColumnLayout {
    id: root

    property var model          // the AppModel
    property string meetingID

    spacing: 0

    MeetingTipsViewModel {
        id: vm
        model: root.model
        meetingID: root.meetingID
    }

    Tip {
        objectName: "voiceTip"
        visible: vm.voiceTip.icon !== undefined
        Layout.fillWidth: true
        Layout.topMargin: 4
        icon: vm.voiceTip.icon || ""
        text: vm.voiceTip.text || ""
        primary: vm.voiceTip.primary || ""
        dismissTitle: vm.voiceTip.dismissTitle || ""
        onAction: vm.acceptVoiceTip()
        onDismiss: vm.dismissVoiceTip()
    }
    Tip {
        objectName: "continuationSuggestion"
        visible: vm.continuationSuggestion.icon !== undefined
        Layout.fillWidth: true
        Layout.topMargin: 4
        icon: vm.continuationSuggestion.icon || ""
        text: vm.continuationSuggestion.text || ""
        primary: vm.continuationSuggestion.primary || ""
        dismissTitle: vm.continuationSuggestion.dismissTitle || ""
        onAction: vm.acceptContinuation()
        onDismiss: vm.dismissContinuation()
    }
    Tip {
        objectName: "seriesSuggestion"
        visible: vm.seriesSuggestion.icon !== undefined
        Layout.fillWidth: true
        Layout.topMargin: 4
        icon: vm.seriesSuggestion.icon || ""
        text: vm.seriesSuggestion.text || ""
        primary: vm.seriesSuggestion.primary || ""
        dismissTitle: vm.seriesSuggestion.dismissTitle || ""
        onAction: vm.acceptSeries()
        onDismiss: vm.dismissSeries()
    }
}
