import QtQuick
import Kavu

// The system colours the onboarding draws with, light and dark.
QtObject {
    readonly property color green: Theme.dark ? "#32d74b" : "#28a745"
    readonly property color blue: Theme.dark ? "#0a84ff" : "#007aff"
}
