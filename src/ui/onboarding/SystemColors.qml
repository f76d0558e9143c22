import QtQuick
import Kavu

// The system colours the onboarding draws with, light and dark.
QtObject {
    // The shade that reads as text and stands out as a symbol on the window.
    readonly property color green: Theme.greenText
    readonly property color blue: Theme.dark ? "#0a84ff" : "#007aff"
}
