import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Tasks

// The current week in three figures: meetings held, the user's own to-dos
// done out of all, and what others owe the user. It takes no space when the
// week holds nothing to report.
Rectangle {
    id: card
    required property var appModel
    readonly property alias viewModel: state

    WeekSummaryCardModel {
        id: state
        model: card.appModel
    }

    component Stat: Rectangle {
        id: stat
        property string value
        property string caption
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: figure.implicitHeight + 16
        radius: 8
        color: Qt.alpha(Theme.secondaryText, 0.08)
        ColumnLayout {
            id: figure
            x: 12
            y: 8
            width: stat.width - 24
            spacing: 2
            Text {
                objectName: "statValue"
                text: stat.value
                textFormat: Text.PlainText
                font.pixelSize: Theme.title2Size
                font.weight: Font.DemiBold
                font.features: { "tnum": 1 }
                color: Theme.primaryText
            }
            Text {
                objectName: "statCaption"
                Layout.fillWidth: true
                text: stat.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
        }
    }

    objectName: "weekSummaryCard"
    visible: state.shown
    implicitHeight: visible ? content.implicitHeight + 32 : 0
    radius: 12
    color: Qt.alpha(Theme.kavuCoral, 0.07)

    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14
        RowLayout {
            spacing: 6
            SymbolImage {
                symbol: "calendar.badge.checkmark"
                size: Theme.headlineSize
                tint: Theme.primaryText
            }
            Text {
                text: qsTranslate("Kavu", "Tu semana")
                textFormat: Text.PlainText
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Stat {
                objectName: "meetingsStat"
                value: state.meetings
                caption: state.meetingsCaption
            }
            Stat {
                objectName: "mineStat"
                value: state.mine
                caption: qsTranslate("Kavu", "tuyas hechas")
            }
            Stat {
                objectName: "owedStat"
                value: state.owed
                caption: qsTranslate("Kavu", "te deben")
            }
        }
        Text {
            objectName: "cardNameHint"
            visible: state.nameHint
            Layout.fillWidth: true
            text: qsTranslate("Kavu", "Escribe tu nombre en Ajustes › Resúmenes para separar lo tuyo de lo que te deben.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryText
        }
    }
}
