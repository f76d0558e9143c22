import QtQuick
import QtQuick.Controls
import Kavu

// The settings window's frame; the settings screens fill it.
ApplicationWindow {
    title: qsTranslate("Kavu", "Ajustes")
    width: 640
    height: 480
}
