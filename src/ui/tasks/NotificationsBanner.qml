import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Tasks

// The strip that warns that notifications are off while briefs or the weekly
// digest need them; it takes no space when it has nothing to say.
Rectangle {
    id: banner
    required property var appModel
    readonly property alias viewModel: state

    NotificationsBannerModel {
        id: state
        model: banner.appModel
    }

    objectName: "notificationsBanner"
    visible: state.shown
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    color: Qt.alpha(Theme.orange, 0.10)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        SymbolImage {
            symbol: "bell.slash"
            size: Theme.title2Size + 4
            tint: Theme.warningText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "Kavu no puede mostrarte avisos")
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("Kavu", "Los avisos antes de tus reuniones y «Tu semana» no aparecen porque las notificaciones de Kavu están apagadas en el escritorio.")
                textFormat: Text.PlainText
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }
        DefaultButton {
            objectName: "allowNotificationsButton"
            text: qsTranslate("Kavu", "Permitir")
            onClicked: state.allow()
        }
        Button {
            objectName: "notNowButton"
            text: qsTranslate("Kavu", "Ahora no")
            flat: true
            palette.buttonText: Theme.secondaryText
            onClicked: state.dismiss()
        }
    }
}
