import QtQuick
import QtQuick.Controls

// A menu's entry with room at both ends: the style's 6 px leave its text
// almost touching the menu's edge.
MenuItem {
    leftPadding: 12
    rightPadding: 12
}
