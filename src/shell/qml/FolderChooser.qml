import QtQuick
import QtQuick.Dialogs
import QtCore

// The desktop's folder chooser (its file-chooser portal where present),
// opened once; it reports the chosen folder's path or a cancel.
FolderDialog {
    id: chooser
    signal chosen(string path)
    signal cancelled()
    title: qsTranslate("Kavu", "Elige la carpeta de tus calendarios")
    // The user's home, not the program's working folder.
    currentFolder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
    onAccepted: chosen(selectedFolder.toString().startsWith("file:") ? decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, "")) : "")
    onRejected: cancelled()
}
