import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Onboarding
import Kavu.Settings

// The first-run window's content: the current step in a scrolling column,
// and under it the footer with the page capsules, the download status and
// the buttons that move between steps.
FocusScope {
    id: view
    property QtObject appModel
    property QtObject account
    // The account step signs in through the same controls as every screen.
    property Component signInButtons: Component {
        SignInButtons {
            appModel: view.appModel
            account: view.account
        }
    }
    readonly property alias flow: vm
    readonly property alias stepItem: stepLoader.item
    // The window acts on these; the view only asks.
    signal closeRequested()
    signal libraryRequested()
    signal calendarSettingsRequested()

    implicitWidth: 600
    implicitHeight: 640
    // Placeholders say what a field is for: the theme's shade that reads on
    // the window and its boxes, not the style's faint one.
    palette.placeholderText: Theme.tertiaryText
    // Holds the focus in the window's loader, for the step's first field.
    focus: true

    OnboardingFlow {
        id: vm
        model: view.appModel
        account: view.account
        onCloseRequested: view.closeRequested()
        onLibraryRequested: view.libraryRequested()
    }
    Component.onCompleted: vm.appear()

    // Return presses the primary button, except in the fields that act on it
    // themselves: the day-to-day editor's new lines, and the sign-in's e-mail
    // and code, which send what was typed. A window shortcut comes before a
    // single-line field's own Return, so it steps aside here.
    readonly property var ownReturn: ["contextEditor", "emailField", "codeField"]
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: {
            const focused = view.Window.activeFocusItem
            return !(focused && view.ownReturn.indexOf(focused.objectName) >= 0)
        }
        onActivated: {
            if (vm.step === 4) {
                if (view.stepItem && view.stepItem.testButton.enabled)
                    view.stepItem.testButton.clicked()
            } else if (!vm.showsSkip) {
                primary.clicked()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroller
            objectName: "stepScroller"
            // The step's own first field takes what is typed: the loader is
            // a focus scope, so focus must reach it.
            focus: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Item {
                width: scroller.availableWidth
                implicitHeight: stepLoader.implicitHeight + 56
                Loader {
                    id: stepLoader
                    objectName: "stepLoader"
                    focus: true
                    x: Math.max(32, (parent.width - width) / 2)
                    y: 28
                    width: Math.min(460, parent.width - 64)
                    sourceComponent: [welcomeStep, aboutStep, permissionsStep, claudeStep, doneStep][vm.step]
                }
            }
        }
        Rectangle {
            visible: vm.showsFooter
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.25)
        }
        // A failed download's reason takes lines of its own across the
        // window, above the footer, not a narrow column beside the buttons.
        RowLayout {
            objectName: "downloadError"
            visible: vm.showsFooter && vm.downloadStatus.kind === "error"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 10
            spacing: 8
            Text {
                objectName: "downloadErrorText"
                Layout.fillWidth: true
                text: vm.downloadStatus.kind === "error" ? vm.downloadStatus.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionSize
                color: Theme.warningText
            }
            KavuLinkButton {
                objectName: "retryDownload"
                text: qsTranslate("Kavu", "Reintentar")
                font.pixelSize: Theme.captionSize
                onClicked: vm.retryDownload()
            }
        }
        RowLayout {
            objectName: "footer"
            visible: vm.showsFooter
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Row {
                    objectName: "pageCapsules"
                    spacing: 6
                    Repeater {
                        model: 4
                        delegate: Rectangle {
                            required property int index
                            height: 6
                            width: index === vm.step ? 18 : 6
                            radius: 3
                            color: index <= vm.step ? Theme.kavuCoral
                                                    : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.25)
                            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        }
                    }
                }
                RowLayout {
                    objectName: "downloadProgress"
                    visible: vm.downloadStatus.kind === "progress"
                    spacing: 6
                    ProgressBar {
                        Layout.preferredWidth: 90
                        from: 0
                        to: 1
                        value: vm.downloadStatus.kind === "progress" ? vm.downloadStatus.fraction : 0
                    }
                    Text {
                        objectName: "downloadText"
                        text: vm.downloadStatus.kind === "progress" ? vm.downloadStatus.text : ""
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionSize
                        font.features: { "tnum": 1 }
                        color: Theme.secondaryText
                        ToolTip.visible: downloadHover.hovered
                        ToolTip.text: qsTranslate("Kavu", "Descargando lo necesario para transcribir en tu computadora. Puedes continuar mientras se descarga.")
                        HoverHandler { id: downloadHover }
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "backButton"
                visible: vm.showsBack
                flat: true
                text: qsTranslate("Kavu", "Atrás")
                onClicked: vm.move(-1)
            }
            Button {
                objectName: "skipButton"
                visible: vm.showsSkip
                text: qsTranslate("Kavu", "Omitir por ahora")
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("Kavu", "Sin estos permisos Kavu no puede grabar. Puedes darlos después en Ajustes.")
                onClicked: vm.move(1)
            }
            DefaultButton {
                id: primary
                objectName: "primaryButton"
                visible: !vm.showsSkip
                text: vm.primaryTitle
                onClicked: vm.move(1)
            }
        }
    }

    Component {
        id: welcomeStep
        WelcomeStep { appModel: view.appModel }
    }
    Component {
        id: aboutStep
        AboutStep { appModel: view.appModel }
    }
    Component {
        id: permissionsStep
        PermissionsStep {
            id: permissions
            appModel: view.appModel
            onCalendarSettingsRequested: view.calendarSettingsRequested()
            Component.onCompleted: vm.permissionsReady = viewModel.ready
            Connections {
                target: permissions.viewModel
                function onReadyChanged() { vm.permissionsReady = permissions.viewModel.ready }
            }
        }
    }
    Component {
        id: claudeStep
        ClaudeStep {
            id: cloud
            appModel: view.appModel
            account: view.account
            signInButtons: view.signInButtons
            // A saved key turns the primary button to "Continuar".
            Connections {
                target: cloud.viewModel
                function onStateChanged() { vm.refresh() }
            }
        }
    }
    Component {
        id: doneStep
        DoneStep {
            appModel: view.appModel
            onFinish: (testRecording) => vm.finish(testRecording)
        }
    }
}
