import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kavu
import Kavu.Settings

// The advanced tab: transcription, the summary engine, the cloud model with
// the own key rows or the account caption, costs and the data folder.
ColumnLayout {
    id: tab
    property QtObject settings
    readonly property QtObject appModel: settings.model

    spacing: 14

    FormSection {
        title: qsTranslate("Kavu", "Transcripción (en tu computadora)")
        FormToggle {
            objectName: "liveTranscription"
            text: qsTranslate("Kavu", "Transcribir durante la reunión")
            on: tab.appModel.liveTranscription
            onFlipped: value => tab.appModel.liveTranscription = value
        }
        Caption {
            text: qsTranslate("Kavu", "Usa whisper en fragmentos cortos mientras grabas, así al terminar solo falta el resumen. Si no puede (idioma no disponible o un error), Kavu transcribe la reunión completa al final. “Procesar de nuevo” siempre transcribe todo el audio, la opción más precisa.")
        }
        FormPicker {
            objectName: "whisperModel"
            label: qsTranslate("Kavu", "Modelo de whisper")
            options: tab.settings.whisperOptions
            value: tab.appModel.modelName
            onPicked: value => tab.appModel.modelName = value
        }
        Caption {
            text: qsTranslate("Kavu", "El modelo se descarga la primera vez que se transcribe. El audio nunca sale de tu computadora.")
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Resumen")
        FormPicker {
            objectName: "summaryEngine"
            label: qsTranslate("Kavu", "Motor")
            options: tab.settings.engineOptions
            value: tab.appModel.summaryEngine
            onPicked: value => tab.settings.setSummaryEngine(value)
        }
        RowLayout {
            objectName: "localModelLine"
            spacing: 6
            SymbolImage {
                symbol: tab.settings.localModelDownloaded ? "checkmark.circle" : "arrow.down.circle"
                size: 14
                tint: Theme.secondaryText
            }
            Label {
                textFormat: Text.PlainText
                text: tab.settings.localModelDownloaded ? qsTranslate("Kavu", "Modelo local: descargado")
                                                        : qsTranslate("Kavu", "Modelo local: se descarga (2.5 GB) la primera vez que se use")
                color: Theme.secondaryText
                font.pixelSize: Theme.calloutSize
            }
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Resúmenes en la nube")
        FormPicker {
            objectName: "cloudModel"
            label: qsTranslate("Kavu", "Modelo")
            options: tab.settings.cloudModelOptions
            value: tab.appModel.claudeModel
            onPicked: value => tab.appModel.claudeModel = value
        }
        Caption {
            objectName: "cloudCaption"
            visible: tab.settings.hasBackend
            text: tab.settings.cloudCaption
        }
        OwnKeyRows {
            visible: !tab.settings.hasBackend
            settings: tab.settings
        }
    }

    FormSection {
        title: qsTranslate("Kavu", "Costos")
        FormToggle {
            objectName: "showCosts"
            text: qsTranslate("Kavu", "Mostrar el costo de cada reunión")
            on: tab.appModel.showCosts
            onFlipped: value => tab.appModel.showCosts = value
        }
        Caption { text: qsTranslate("Kavu", "Muestra cuánto costó el resumen de cada reunión y el chat.") }
    }

    FormSection {
        title: qsTranslate("Kavu", "Datos")
        Button {
            objectName: "openDataFolder"
            text: qsTranslate("Kavu", "Abrir carpeta de Kavu")
            onClicked: tab.settings.openDataFolder()
        }
    }
}
