import QtQuick

// The label of one bar or beat line of the timeline. The lines themselves are drawn by the
// bars area's TimelineGrid, which makes a few of these for the lines in view and hands them on
// to other lines as the view scrolls; it stands at its line, the text 3 pixels after it.
Item {
    id: control

    property string barLabel: ""
    property bool isBar: true
    property color labelColor: isBar ? "white" : Qt.lighter("#282828", 1.6)
    // What the grid measures every label with, to thin them out before any is made.
    readonly property font labelFont: label.font
    readonly property alias label: label

    width: label.implicitWidth + 3 + 1
    height: parent ? parent.height : 0

    Text {
        id: label
        objectName: "label"
        x: 3
        y: 10
        text: control.barLabel
        font.pixelSize: 10
        color: control.labelColor
    }
}
