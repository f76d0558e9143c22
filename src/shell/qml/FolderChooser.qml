import QtQuick
import QtQuick.Dialogs

// The desktop's folder chooser (its file-chooser portal where present),
// opened once; it reports the chosen folder's path or a cancel.
FolderDialog {
    id: chooser
    signal chosen(string path)
    signal cancelled()
    title: qsTranslate("Kavu", "Elige la carpeta de tus calendarios")
    onAccepted: chosen(selectedFolder.toString().startsWith("file:") ? decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, "")) : "")
    onRejected: cancelled()
}
